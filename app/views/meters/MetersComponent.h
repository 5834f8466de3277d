#pragma once

#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVKnobs.h"
#include "ui/NVPanels.h"
#include "ui/NVTooltipComponent.h"

#include <functional>
#include <memory>

// A picture child as large as its picture that shows it from row `cropTop`
// down: the lit part of a bar grows from the bottom while the picture stays in
// place. A new crop repaints only the rows between the old and the new one.
class CroppedImage : public NVComponentWithBackgroundImg
{
public:
    void setCropTop(int rows);
    int getCropTop() const { return cropTop; }
    // The part that shows, in the parent's coordinates.
    juce::Rectangle<int> getShownArea() const { return getBounds().withTrimmedTop(cropTop); }
    void paint(juce::Graphics& g) override;

private:
    int cropTop = 0;
};

// One two-channel level meter: dark and lit bar pictures, optional clip lamps,
// and on the output meter a narrow RMS column with the loudness-guard
// threshold. The lit parts are child components that a level change only
// moves and crops, so a level tick repaints the bars and nothing else.
class LevelIndicator : public juce::Component, public juce::SettableTooltipClient
{
public:
    LevelIndicator();

    void setLevels(float left, float right, int clipLeft, int clipRight, int limitA, int limitB);
    void setRmsLevel(float value);
    // Clip and limiting flags off, shown from the next repaint on (a unit was just attached).
    void clearFlags() { clipLeft = clipRight = limiting = false; }
    void setThreshold(float value);
    void setThresholdShown(bool shown);
    void setThresholdColours(juce::Colour normal, juce::Colour limitingColour);
    void setImages(juce::Rectangle<int> bounds, std::shared_ptr<NVImage> bar, std::shared_ptr<NVImage> lit,
                   std::shared_ptr<NVImage> clipOff, std::shared_ptr<NVImage> clipOn,
                   std::shared_ptr<NVImage> scaleImage, juce::Point<int> barOffsetIn, juce::Point<int> clipOffsetIn);
    void setRmsImages(std::shared_ptr<NVImage> track, std::shared_ptr<NVImage> lit);
    void setTooltip(const juce::String& text) override;
    void setRmsTooltip(const juce::String& text);
    void setShowClipLamps(bool show);

    void paint(juce::Graphics& g) override;

    std::function<float(float)> levelToPosition;
    float changeStep = 0.2f;

    bool isClipLeft() const { return clipLeft; }
    bool isClipRight() const { return clipRight; }
    bool isLimiting() const { return limiting; }
    bool isThresholdShown() const { return thresholdShown; }
    bool getShowClipLamps() const { return showClipLamps; }
    float getLeftPosition() const { return leftPosition; }
    float getRightPosition() const { return rightPosition; }
    float getRmsPosition() const { return rmsPosition; }
    float getThresholdPosition() const { return thresholdPosition; }

    CroppedImage leftLit, rightLit, rmsLit;
    NVComponentWithBackgroundImg scale;

private:
    // Places the three lit children for the current positions.
    void placeLitParts();
    // Where the lit RMS picture sits whole.
    juce::Rectangle<int> rmsArea() const;
    // Rows from the top of the RMS lit area down to the threshold line.
    int thresholdRows() const;

    std::shared_ptr<NVImage> barImage, litImage, clipOffImage, clipOnImage, rmsTrackImage, rmsLitImage;
    bool clipLeft = false, clipRight = false, showClipLamps = true, limiting = false, thresholdShown = false;
    float leftPosition = 0.0f, rightPosition = 0.0f, rmsPosition = 0.0f, thresholdPosition = 1.0f;
    float lastLeft = -1000.0f, lastRight = -1000.0f, lastRms = -1000.0f, lastThreshold = 150.0f;
    // The lamps as last painted: a flag alone repaints nothing, a taken level repaints a lamp that changed.
    bool paintedClipLeft = false, paintedClipRight = false;
    juce::Colour thresholdColour, limitingColour;
    juce::Point<int> barOffset, clipOffset;
};

// Input meter in dBFS: the lower 30 dB (-66 to -36) take 5/17 of the height.
float meterInputPosition(float dbfs);
// Output meter and threshold in K-weighted dBSPL, 36 to 121.5.
float meterOutputPosition(float dbspl);
// The volume knob's text: the value truncated toward zero, then " %".
juce::String percentText(double value);

// The panel at the lower left of the main view: input and output meters, the
// output volume knob with its editable label, and the MUTE and DIM switches.
class MetersComponent : public NVComponentWithBackgroundClr
{
public:
    explicit MetersComponent(NVControlsListener* listener, TooltipLookup tooltips = {});
    ~MetersComponent() override;

    void initContent(MRImagesContainer& images);
    // The headphones are gone: switches off, threshold hidden at 100, knob to 0.
    void reset();

    LevelIndicator& getInputMeter() { return inputMeter; }
    LevelIndicator& getOutputMeter() { return outputMeter; }

    LevelIndicator inputMeter;
    LevelIndicator outputMeter;
    KVVolumeKnob volumeKnob{"%", norvik::ControlTag::volumeKnob};
    juce::Label volumeLabel;
    LeftClickOnly<NVOnOffButton> muteButton{norvik::ControlTag::mute, nullptr};
    LeftClickOnly<NVOnOffButton> dimButton{norvik::ControlTag::dim, nullptr};

private:
    TooltipLookup tooltipText;
    juce::String tooltip(int id) const { return tooltipText ? tooltipText(id) : juce::String(); }
};
