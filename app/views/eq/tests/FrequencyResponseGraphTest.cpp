/*
 * Renders a frequency response graph into an image and checks single pixels, next to direct checks
 * of how it maps frequency and dB to pixels. The callback from flatAt supplies the curve, and the
 * graph calls it while painting, so call counts and points mean something only after a render.
 * Graph fixes the axes, size and colours on which the expected coordinates depend. The last test
 * leaves the component out and draws a bare curve into an image.
 */
#include "views/eq/FrequencyResponseGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr juce::uint32 background = 0xFF101010, border = 0xFFACACAC, line = 0xFF96BE0D, major = 0xFF646464,
                       minor = 0xFF474747;

// A flat curve at the given level across the whole axis.
FrequencyResponseGraph::CurveCallback flatAt(double db, int* calls = nullptr)
{
    // The counter is captured as a raw pointer, so it has to outlive the graph that holds this
    // callback.
    return [db, calls](FrequencyResponseGraph::Curve& curve, void*)
    {
        if (calls != nullptr)
            ++*calls;
        curve.points.clear();
        // Dividing by 255 puts the first point on the left end of the axis and the last of the 256
        // on the right end.
        for (int i = 0; i < 256; ++i)
            curve.points.push_back(
                {curve.minLogFrequency + (curve.maxLogFrequency - curve.minLogFrequency) * i / 255.0, db});
    };
}

struct Graph : FrequencyResponseGraph
{
    Graph(CurveCallback callback, bool fill, bool grid, juce::uint32 fillColour = 0)
        : FrequencyResponseGraph(20.0f, 20000.0f, -20.0f, 20.0f, std::move(callback), 1.5f, fill, grid)
    {
        setColours(juce::Colour(background), juce::Colour(border), juce::Colour(line), juce::Colour(fillColour),
                   juce::Colour(major), juce::Colour(minor));
        // Three decades over 650 pixels give about 216.67 pixels per decade, and 40 dB over 230
        // pixels give 5.75 per dB. Another size or range would move the coordinates expected
        // below.
        setBounds(0, 0, 650, 230);
    }

    void* getParameters() override { return &record; }
    int record = 0;
};

juce::uint32 pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }

// At scale 1 the image coordinates equal the component's own.
juce::Image render(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f); }
} // namespace

TEST(FrequencyResponseGraph, GridPositionsFollowTheLogAndDbAxes)
{
    Graph graph(flatAt(0), true, true);
    // Positions are cut to whole pixels, not rounded: 10 kHz lies log10(500) = 2.699 decades from
    // the left, 2.699 * 216.67 = 584.8, which gives 584.
    EXPECT_EQ(graph.getMajorGridX(), (std::vector<int>{151, 368, 584}));
    EXPECT_EQ(graph.getZeroDbY(), 115);
    EXPECT_EQ(graph.getPlus10DbY(), 57);
    EXPECT_EQ(graph.getMinus10DbY(), 172);

    const auto& minorX = graph.getMinorGridX();
    // 30 to 90 Hz give 7 lines, 200 to 900 Hz give 8 and 2 to 9 kHz give 8. Index 7 is therefore
    // the first line after 100 Hz.
    ASSERT_EQ(minorX.size(), 23u);
    EXPECT_EQ(minorX.front(), 38); // 30 Hz
    EXPECT_EQ(minorX[7], 216);     // 200 Hz
    EXPECT_EQ(minorX.back(), 574); // 9 kHz
    EXPECT_TRUE(std::is_sorted(minorX.begin(), minorX.end()));

    EXPECT_EQ(graph.frequencyToX(20.0f), 0);
    EXPECT_EQ(graph.frequencyToX(20000.0f), 650);
    EXPECT_EQ(graph.dbToY(20.0f), 0);
    EXPECT_EQ(graph.dbToY(-20.0f), 230);
}

TEST(FrequencyResponseGraph, DrawsGridBorderAndCurveInTheirColours)
{
    Graph graph(flatAt(10), true, true);
    const auto image = render(graph);
    EXPECT_EQ(pixel(image, 30, 30), background);
    EXPECT_EQ(pixel(image, 0, 30), border);
    EXPECT_EQ(pixel(image, 649, 200), border);
    EXPECT_EQ(pixel(image, 368, 200), major);
    EXPECT_EQ(pixel(image, 200, 115), major);
    EXPECT_EQ(pixel(image, 216, 200), minor);
    EXPECT_EQ(pixel(image, 200, 172), minor);
    // The curve at +10 dB runs along y = 57.5.
    EXPECT_EQ(pixel(image, 300, 57), line);
    // No fill colour: under the curve the background shows.
    EXPECT_EQ(pixel(image, 300, 90), background);
}

TEST(FrequencyResponseGraph, FillsUnderTheCurveForAnyNonZeroFillColour)
{
    Graph filled(flatAt(10), true, false, 0xFFFF0000);
    EXPECT_EQ(pixel(render(filled), 300, 90), 0xFFFF0000);

    // Transparent but with colour bits: the fill still runs (and shows nothing).
    Graph clear(flatAt(10), true, false, 0x00FF0000);
    EXPECT_EQ(pixel(render(clear), 300, 90), background);
}

TEST(FrequencyResponseGraph, WithoutGridOrBackgroundOnlyTheCurveIsDrawn)
{
    Graph graph(flatAt(10), false, false);
    EXPECT_FALSE(graph.isOpaque());
    const auto image = render(graph);
    // These two pixels would hold the border and the 1 kHz line if the grid were on.
    EXPECT_EQ(image.getPixelAt(0, 30).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(368, 200).getAlpha(), 0);
    EXPECT_EQ(pixel(image, 300, 57), line);

    Graph opaque(flatAt(10), true, false);
    EXPECT_TRUE(opaque.isOpaque());
}

TEST(FrequencyResponseGraph, RecomputesTheCurveOnlyWhenStaleWithItsParameters)
{
    int calls = 0;
    void* seen = nullptr;
    Graph graph(
        [&](FrequencyResponseGraph::Curve& curve, void* parameters)
        {
            seen = parameters;
            flatAt(0, &calls)(curve, parameters);
        },
        true, true);
    EXPECT_TRUE(graph.isCurveStale());
    render(graph);
    render(graph);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &graph.record);
    EXPECT_FALSE(graph.isCurveStale());
    graph.markCurveStale();
    render(graph);
    EXPECT_EQ(calls, 2);
}

TEST(FrequencyResponseGraph, PaintsWithoutACallback)
{
    // Calling an empty std::function throws, so a paint without an exception shows that the graph
    // tests for a callback first.
    Graph graph({}, true, true);
    juce::Image image;
    EXPECT_NO_THROW(image = render(graph));
    EXPECT_EQ(pixel(image, 30, 30), background);
    EXPECT_TRUE(graph.getCurve().points.empty());
}

TEST(FrequencyResponseGraph, SkipsACurveThatIsNotFinite)
{
    Graph graph(flatAt(std::numeric_limits<double>::quiet_NaN()), true, false);
    const auto image = render(graph);
    for (int y = 0; y < 230; y += 5)
        ASSERT_EQ(pixel(image, 300, y), background) << y;
}

TEST(FrequencyResponseGraphCurve, DrawsIntoAnyTargetRectangle)
{
    FrequencyResponseGraph::Curve curve;
    curve.minLogFrequency = std::log10(20.0f);
    curve.maxLogFrequency = std::log10(20000.0f);
    curve.minDb = -20.0f;
    curve.maxDb = 20.0f;
    curve.lineThickness = 2.0f;
    juce::Image image(juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g(image);
        curve.draw(g, {10.0f, 10.0f, 80.0f, 40.0f}, juce::Colour(line), juce::Colour(0xFFFF0000));
    }
    EXPECT_EQ(image.getPixelAt(50, 30).getAlpha(), 0) << "no points, nothing drawn";

    flatAt(-10)(curve, nullptr);
    {
        juce::Graphics g(image);
        curve.draw(g, {10.0f, 10.0f, 80.0f, 40.0f}, juce::Colour(line), juce::Colour(0xFFFF0000));
    }
    // -10 dB inside the 40-pixel-high target at y 10: 10 + 40 - 10/40 * 40 = 40.
    EXPECT_EQ(pixel(image, 50, 40), line);
    // The fill lies on the 0 dB side of the curve. Here 0 dB is at y 30 and the curve at y 40, so
    // y 35 is filled and y 45 is not.
    EXPECT_EQ(pixel(image, 50, 35), 0xFFFF0000);
    EXPECT_EQ(image.getPixelAt(50, 45).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(5, 35).getAlpha(), 0);
}
