#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Draws a response curve over a logarithmic frequency axis and a linear dB axis,
// with an optional grid and border. It does not know what the curve means: when the
// curve is stale, paint hands it and the subclass's getParameters() record to the
// curve callback, which recomputes the points.
class FrequencyResponseGraph : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Curve
    {
        // x = log10 of the frequency in Hz, y = level in dB.
        std::vector<juce::Point<double>> points;
        float minLogFrequency = 0.0f;
        float maxLogFrequency = 1.0f;
        float minDb = 0.0f;
        float maxDb = 1.0f;
        float lineThickness = 1.0f;

        // Strokes the curve into area, closed along the middle line, and fills it when
        // fillColour's 32-bit value is not 0. Nothing when there are no points, or when a
        // point is not finite.
        void draw(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour lineColour,
                  juce::Colour fillColour) const;
    };

    using CurveCallback = std::function<void(Curve&, void*)>;

    FrequencyResponseGraph(float minFrequency, float maxFrequency, float minDb, float maxDb, CurveCallback callback,
                           float lineThickness, bool fillBackground, bool drawGrid);
    ~FrequencyResponseGraph() override = default;

    // The record the curve callback needs; none here.
    virtual void* getParameters() { return nullptr; }

    void setColours(juce::Colour background, juce::Colour border, juce::Colour curveLine, juce::Colour curveFill,
                    juce::Colour majorGrid, juce::Colour minorGrid);
    // The next paint recomputes the curve.
    void markCurveStale();
    bool isCurveStale() const { return curveStale; }

    int frequencyToX(float frequency) const;
    int dbToY(float db) const;

    const Curve& getCurve() const { return curve; }
    const std::vector<int>& getMinorGridX() const { return minorGridX; }
    const std::vector<int>& getMajorGridX() const { return majorGridX; }
    int getZeroDbY() const { return zeroDbY; }
    int getPlus10DbY() const { return plus10DbY; }
    int getMinus10DbY() const { return minus10DbY; }

    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    Curve curve;
    CurveCallback curveCallback;
    juce::Colour backgroundColour, borderColour, curveColour, curveFillColour, majorGridColour, minorGridColour;
    float borderThickness = 1.0f;
    bool curveStale = true;
    bool fillBackground;
    bool drawGrid;
    std::vector<float> minorGridFrequencies{30,  40,  50,  60,   70,   80,   90,   200,  300,  400,  500, 600,
                                            700, 800, 900, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};
    std::vector<int> minorGridX, majorGridX;
    int zeroDbY = 0;
    int plus10DbY = 0;
    int minus10DbY = 0;
    std::vector<float> majorGridFrequencies{100, 1000, 10000};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FrequencyResponseGraph)
};
