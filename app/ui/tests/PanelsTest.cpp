/*
 * Checks by pixel colour which raster of a scale set gets drawn, and how the background panels and
 * the SVG line painter size and paint themselves. The image tests draw markedSet, whose rasters
 * and halves differ in colour, so one pixel tells which raster and which part of it was used. The
 * component tests compare bounds and take a fresh snapshot after each change, since a snapshot
 * shows only the state at that moment.
 */
#include "ui/NVPanels.h"
#include "ui/NVSVGLinePainter.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour red(0xFFFF0000u), green(0xFF00FF00u), blue(0xFF0000FFu);

// 1x: solid red 40x20. 2x: 160x80, green where the source rectangle (0, 0, 80, 40)
// reads, blue below it.
NVScaleSet markedSet()
{
    // The 2x raster is twice as wide and high as the 80 x 40 pixels that the 40 x 20 logical ones
    // need, which leaves room for a second frame below the first.
    juce::Image one(juce::Image::ARGB, 40, 20, true);
    one.clear(one.getBounds(), red);
    juce::Image two(juce::Image::ARGB, 160, 80, true);
    two.clear(two.getBounds(), blue);
    two.clear({0, 0, 80, 40}, green);
    return {{1.0f, one}, {2.0f, two}};
}

// Stands in for a display of the given scale by scaling the context, then reads the middle of the
// 40 x 20 destination. At 1.5 the target is 60 x 60 and the pixel is (30, 15). The source counts
// only when frame is true.
juce::Colour centreAfterDrawing(float displayScale, juce::Rectangle<int> source, bool frame)
{
    auto set = markedSet();
    const int size = static_cast<int>(std::ceil(40 * displayScale));
    juce::Image target(juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(displayScale));
        if (frame)
            drawNVImageFrame(g, &set, {0, 0, 40, 20}, source);
        else
            drawNVImage(g, &set, {0, 0, 40, 20});
    }
    return target.getPixelAt(static_cast<int>(20 * displayScale), static_cast<int>(10 * displayScale));
}
} // namespace

TEST(ImageDrawing, PicksTheRasterForTheContextsPixelScale)
{
    struct Case
    {
        float scale;
        juce::Colour expected;
    };
    // Between two scales the larger raster is used, so 1.5 already reads the 2x one, and beyond
    // the largest scale that one stays in use.
    const Case cases[] = {{1.0f, red}, {1.5f, green}, {2.0f, green}, {3.0f, green}};
    for (const auto& c : cases)
        EXPECT_EQ(centreAfterDrawing(c.scale, {}, false), c.expected) << c.scale;
}

TEST(ImageDrawing, FrameSourceIsInLogicalPixels)
{
    // Frame rows 20..40 at scale 2 read rows 40..80 of the 2x image: blue.
    EXPECT_EQ(centreAfterDrawing(2.0f, {0, 20, 40, 20}, true), blue);
    // The 2x raster serves 1.5 too, and the source is still multiplied by the raster's scale of 2,
    // not by 1.5: rows 0 to 20 read 0 to 40, which is green.
    EXPECT_EQ(centreAfterDrawing(1.5f, {0, 0, 40, 20}, true), green);
}

TEST(ImageDrawing, NullSetDrawsNothing)
{
    juce::Image target(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(target);
    drawNVImage(g, nullptr, {0, 0, 10, 10});
    EXPECT_EQ(target.getPixelAt(5, 5).getAlpha(), 0);
}

TEST(BackgroundPanels, ColourPanelPaintsOnlyOnceColoured)
{
    NVComponentWithBackgroundClr panel;
    panel.setSize(8, 8);
    EXPECT_EQ(panel.createComponentSnapshot(panel.getLocalBounds()).getPixelAt(4, 4).getAlpha(), 0);
    panel.setBackgroundColour(green);
    EXPECT_EQ(panel.createComponentSnapshot(panel.getLocalBounds()).getPixelAt(4, 4), green);
}

TEST(BackgroundPanels, ImagePanelTakesThePicturesSize)
{
    auto set = markedSet();
    NVComponentWithBackgroundImg panel(std::make_shared<NVImage>(&set));
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 40, 20));
    EXPECT_EQ(panel.createComponentSnapshot(panel.getLocalBounds()).getPixelAt(20, 10), red);

    // Moved away from the origin to show that taking the picture off changes neither position nor
    // size.
    panel.setTopLeftPosition(5, 6);
    panel.setBackgroundImage(nullptr);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(5, 6, 40, 20)) << "an empty picture keeps the size";
    EXPECT_EQ(panel.createComponentSnapshot(panel.getLocalBounds()).getPixelAt(20, 10).getAlpha(), 0);
}

TEST(SvgLinePainter, SizeFromTheOffPictureAndOnlyActiveShowsOn)
{
    auto off = std::shared_ptr<juce::Drawable>(juce::Drawable::createFromSVG(*juce::parseXML(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="7" height="35" viewBox="0 0 7 35"><rect x="0" y="0" width="7" height="35" fill="#ff0000"/></svg>)")));
    auto on = std::shared_ptr<juce::Drawable>(juce::Drawable::createFromSVG(*juce::parseXML(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="7" height="35" viewBox="0 0 7 35"><rect x="0" y="0" width="7" height="35" fill="#00ff00"/></svg>)")));

    NVSVGLinePainter painter;
    painter.setImages({290, 158}, std::make_shared<NVImage>(off), nullptr);
    EXPECT_EQ(painter.getBounds(), juce::Rectangle<int>(290, 158, 7, 35));
    // Takes a new snapshot on each call, so it follows the latest images and active state.
    auto pixel = [&] { return painter.createComponentSnapshot(painter.getLocalBounds()).getPixelAt(3, 17); };
    painter.setActive(true);
    EXPECT_EQ(pixel(), red) << "active without an on picture still shows the off picture";

    // New images do not reset the active state set above, so the on picture shows at once.
    painter.setImages({0, 0}, std::make_shared<NVImage>(off), std::make_shared<NVImage>(on));
    EXPECT_EQ(pixel(), green);
    painter.setActive(false);
    EXPECT_EQ(pixel(), red);

    NVSVGLinePainter empty;
    empty.setBounds(1, 2, 3, 4);
    // Without an off picture there is no size to take, so the whole call leaves the bounds alone,
    // the position (9, 9) included.
    empty.setImages({9, 9}, nullptr, nullptr);
    EXPECT_EQ(empty.getBounds(), juce::Rectangle<int>(1, 2, 3, 4));
}
