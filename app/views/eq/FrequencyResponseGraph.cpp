/*
 * Maps frequencies and levels to pixels for both the grid and the curve. The two line up because
 * they share the limits held in curve, which the constructor stores as log10 for the frequencies.
 * resized works out the grid positions once per size, and paint only draws them. Changes are put
 * off: the setters ask for a repaint, and the next paint refreshes a stale curve before drawing.
 */
#include "views/eq/FrequencyResponseGraph.h"

#include <cmath>

void FrequencyResponseGraph::Curve::draw(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour lineColour,
                                         juce::Colour fillColour) const
{
    if (points.empty() || g.isClipEmpty())
        return;
    // A profile the unit sent with absurd values must not become a path of not-a-numbers.
    for (const auto& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;

    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float logSpan = maxLogFrequency - minLogFrequency;
    const float dbSpan = maxDb - minDb;

    juce::Path path;
    // Starts and ends at half height so that the fill closes along a level line. That line is 0 dB
    // only when minDb and maxDb are symmetric.
    path.startNewSubPath(x0, y0 + h / 2.0f);
    // With 20 Hz to 20 kHz and -20 to 20 dB, a point at 200 Hz and +10 dB lands a third of the way
    // across, (2.301 - 1.301) / 3, and a quarter of the way down.
    for (const auto& p : points)
        path.lineTo(((float)p.x - minLogFrequency) / logSpan * w + x0, h + y0 - ((float)p.y - minDb) / dbSpan * h);
    path.lineTo(x0 + w, y0 + h / 2.0f);

    g.setColour(lineColour);
    g.strokePath(path, juce::PathStrokeType(lineThickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (fillColour.getARGB() != 0)
    {
        // Closed only after the stroke, so the closing line is filled up to but not drawn.
        path.closeSubPath();
        g.setColour(fillColour);
        g.fillPath(path);
    }
}

FrequencyResponseGraph::FrequencyResponseGraph(float minFrequency, float maxFrequency, float minDb, float maxDb,
                                               CurveCallback callback, float lineThickness, bool fillBackgroundFlag,
                                               bool drawGridFlag)
    : curveCallback(std::move(callback)), fillBackground(fillBackgroundFlag), drawGrid(drawGridFlag)
{
    // Both frequencies must be above 0 and different, as the span between the logs is a divisor.
    curve.minLogFrequency = std::log10(minFrequency);
    curve.maxLogFrequency = std::log10(maxFrequency);
    curve.minDb = minDb;
    curve.maxDb = maxDb;
    curve.lineThickness = lineThickness;
    // An opaque component must cover its whole area, which paint does only when it fills the
    // background.
    setOpaque(fillBackground);
}

void FrequencyResponseGraph::setColours(juce::Colour background, juce::Colour border, juce::Colour curveLine,
                                        juce::Colour curveFill, juce::Colour majorGrid, juce::Colour minorGrid)
{
    backgroundColour = background;
    borderColour = border;
    curveColour = curveLine;
    curveFillColour = curveFill;
    majorGridColour = majorGrid;
    minorGridColour = minorGrid;
    repaint();
}

void FrequencyResponseGraph::markCurveStale()
{
    curveStale = true;
    repaint();
}

int FrequencyResponseGraph::frequencyToX(float frequency) const
{
    return (int)((std::log10(frequency) - curve.minLogFrequency) / (curve.maxLogFrequency - curve.minLogFrequency) *
                 (float)getWidth());
}

int FrequencyResponseGraph::dbToY(float db) const
{
    // Counted from the top and cut to whole pixels: with -20 to 20 dB and a height of 200, +10 dB
    // gives 50.
    return (int)((float)getHeight() - (db - curve.minDb) / (curve.maxDb - curve.minDb) * (float)getHeight());
}

void FrequencyResponseGraph::resized()
{
    minorGridX.clear();
    for (auto f : minorGridFrequencies)
        minorGridX.push_back(frequencyToX(f));
    majorGridX.clear();
    for (auto f : majorGridFrequencies)
        majorGridX.push_back(frequencyToX(f));

    zeroDbY = dbToY(0.0f);
    plus10DbY = dbToY(10.0f);
    minus10DbY = dbToY(-10.0f);
    repaint();
}

void FrequencyResponseGraph::paint(juce::Graphics& g)
{
    // Without a callback the old points stay; throwing out of paint would take the window down.
    if (curveStale && curveCallback)
    {
        curveCallback(curve, getParameters());
        // Cleared after the call, so a stale mark set inside the callback does not last.
        curveStale = false;
    }

    if (fillBackground)
        g.fillAll(backgroundColour);

    if (drawGrid)
    {
        juce::Graphics::ScopedSaveState state(g);
        const int w = getWidth(), h = getHeight();

        g.setColour(minorGridColour);
        for (int x : minorGridX)
            g.fillRect(x, 0, 1, h);
        g.fillRect(0, plus10DbY, w, 1);
        g.fillRect(0, minus10DbY, w, 1);

        // Drawn after the minor lines, so the major ones win where they cross.
        g.setColour(majorGridColour);
        for (int x : majorGridX)
            g.fillRect(x, 0, 1, h);
        g.fillRect(0, zeroDbY, w, 1);

        g.setColour(borderColour);
        g.drawRect(getLocalBounds(), (int)borderThickness);
    }

    // Comes last and lies over the grid and the border.
    curve.draw(g, getLocalBounds().toFloat(), curveColour, curveFillColour);
}
