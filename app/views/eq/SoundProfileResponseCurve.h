#pragma once

#include "views/eq/FrequencyResponseGraph.h"
#include "views/eq/IIRComputations.h"

#include <array>
#include <functional>

class ControlPoint;

// JUCE's constrainer with insets that narrow the limiting rectangle before the usual check.
class ComponentBoundsConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void setInsets(int left, int top, int right, int bottom);

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

    int leftInset = 0;
    int topInset = 0;
    int rightInset = 0;
    int bottomInset = 0;
};

// The value tip beside a band point: frequency, gain and Q as three editable fields.
// It hides itself 2 s after its last (re)start unless pinned, hovered or focused.
class ControlPointInfoTip : public juce::Component, public juce::Timer
{
public:
    ControlPointInfoTip(ControlPoint& point, norvik::kalvostar::IIRComputations::FilterDesc& band);
    ~ControlPointInfoTip() override;

    // Refreshes texts and position and shows the tip; restartTimer starts the hide delay again.
    void show(bool restartTimer);
    void hide();
    // The fields give away keyboard focus and drop their selections.
    void releaseEditors();
    // Reads the three fields into the band; a field that holds no number keeps its value.
    void applyEditedValues();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void timerCallback() override;

    juce::TextEditor& getFrequencyEditor() { return frequencyEditor; }
    juce::TextEditor& getGainEditor() { return gainEditor; }
    juce::TextEditor& getQEditor() { return qEditor; }

    static constexpr int width = 70;
    static constexpr int height = 63;

    bool pinned = false; // the mouse is over its point
    int hideDelayMs = 2000;

private:
    void setUpEditor(juce::TextEditor& editor);

    ControlPoint* point;
    juce::TextEditor frequencyEditor, gainEditor, qEditor;
    juce::Colour enabledFrameColour, disabledFrameColour, innerColour;
    norvik::kalvostar::IIRComputations::FilterDesc* band;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlPointInfoTip)
};

// One band point of the curve: drag to set frequency and gain, Ctrl-drag or wheel for Q,
// double click to reset gain and Q.
class ControlPoint : public juce::Component, public juce::SettableTooltipClient
{
public:
    ControlPoint(norvik::kalvostar::IIRComputations::FilterDesc& band, juce::Label& label, float minLogFrequency,
                 float maxLogFrequency, float minDb, float maxDb, int index);

    // Places the point (24 x 24, centred on the band's frequency and gain) and its label.
    void updatePosition();
    // Q limited to [minQ, maxQ]; reports the band.
    void setQ(float value);

    void setInfoTip(ControlPointInfoTip* tip) { infoTip = tip; }
    ControlPointInfoTip* getInfoTip() const { return infoTip; }
    // Where the band's name stands, in the parent's space.
    juce::Rectangle<int> getLabelBounds() const { return label->getBounds(); }
    norvik::kalvostar::IIRComputations::FilterDesc& getBand() const { return *band; }
    int getIndex() const { return index; }
    float getMaxQ() const { return maxQ; }
    bool isDragging() const { return dragging; }
    bool isQDragging() const { return qDragging; }
    const ComponentBoundsConstrainer& getConstrainer() const { return constrainer; }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentSizeChanged() override;

    static constexpr int size = 24;

    std::function<void(int)> onBandChanged;
    std::function<void(int)> onTipShown;

private:
    void updateConstrainer();
    void placeLabel(int centreX, int centreY);
    void moveTo(const juce::MouseEvent& e);
    void reportBand();

    norvik::kalvostar::IIRComputations::FilterDesc* band;
    juce::Label* label;
    float minLogFrequency, maxLogFrequency;
    float minDb, maxDb;
    float maxDragGain = 20.0f;
    bool dragging = false;
    bool qDragging = false;
    float qAtDragStart = 0.0f;
    float qDragStep = 0.01f;
    float resetGain = 0.0f;
    float wheelQStep = 1.0f;
    float minQ = 0.1f;
    float maxQ;
    ControlPointInfoTip* infoTip = nullptr;
    ComponentBoundsConstrainer constrainer;
    juce::ComponentDragger dragger;
    int index;
    int qDragStartY = 0;
    juce::Point<float> grabPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlPoint)
};

// The response curve of one sound profile with its five band points, their labels and
// value tips. Every change lands in the owner's profile, one band at a time, and is
// reported through onBandChanged.
class SoundProfileResponseCurve : public FrequencyResponseGraph
{
public:
    struct Parameters
    {
        norvik::kalvostar::IIRComputations::SoundProfile profile;
        double sampleRate = 48000.0;
    };

    using ComputeCurveFunction = std::function<void(FrequencyResponseGraph::Curve&, const Parameters&)>;

    // ownerProfile must outlive the curve.
    SoundProfileResponseCurve(norvik::kalvostar::IIRComputations::SoundProfile& ownerProfile, float minFrequency,
                              float maxFrequency, float minDb, float maxDb, ComputeCurveFunction computeCurveFunction,
                              float lineThickness, bool fillBackground, bool drawGrid);
    ~SoundProfileResponseCurve() override;

    // The summed magnitude response of the five bands in dB at 256 points from 20 Hz to
    // 20 kHz, spaced evenly on a log axis. The points are replaced either way; false when
    // a sum is not finite.
    static bool computeCurve(FrequencyResponseGraph::Curve& curve,
                             const norvik::kalvostar::IIRComputations::SoundProfile& profile, double sampleRate);

    void* getParameters() override;

    // Moves the points to a new profile and redraws; reports nothing.
    void setProfile(const norvik::kalvostar::IIRComputations::SoundProfile& newProfile);
    void hideInfoTips();

    const norvik::kalvostar::IIRComputations::SoundProfile& getProfile() const { return profile; }
    ControlPoint& getControlPoint(int index) const { return *controlPoints[index]; }
    ControlPointInfoTip& getInfoTip(int index) const { return *infoTips[index]; }
    juce::Label& getBandLabel(int index) { return bandLabels[(size_t)index]; }

    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;

    static constexpr const char* pointTooltip =
        "Drag the bands to set gain and frequency. Click band and scroll or hold Ctrl to change q-factor. "
        "Double click to reset band. Click the box to enter values.";

    std::function<void(int)> onBandChanged;

private:
    norvik::kalvostar::IIRComputations::SoundProfile profile;
    std::array<juce::Label, norvik::kalvostar::IIRComputations::bandCount> bandLabels;
    ComputeCurveFunction computeCurveFunction;
    Parameters parameters;
    juce::OwnedArray<ControlPoint> controlPoints;
    juce::OwnedArray<ControlPointInfoTip> infoTips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SoundProfileResponseCurve)
};
