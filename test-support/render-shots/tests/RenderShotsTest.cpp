/*
 * Checks the sheet layout pixel by pixel, the snapshot sizes, the PNG writer against real files in
 * a temporary folder, and the start-up of a tool with its look. Images of one flat colour make a
 * single pixel enough to tell which image, or the background, lies at a place.
 */
#include "render-shots/RenderShots.h"

#include <gtest/gtest.h>

using namespace norvik::shots;

namespace
{
juce::Image filled(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}

// A type of its own, so that a dynamic_cast can tell it from the built-in default look.
struct MarkedLook : juce::LookAndFeel_V4
{
};

struct TempFolder
{
    // createTempFile only picks an unused name, so the folder has to be created.
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile("render-shots");
};

// Must match the fill colour in composeSheet.
const juce::Colour background(0xFF3A3A3Au);
} // namespace

TEST(RenderShots, SheetPlacesRowsLeftToRightAndTopToBottom)
{
    const auto red = juce::Colours::red, blue = juce::Colours::blue, green = juce::Colours::green;
    // The first row is 33 by 10; the second starts at y = 10 + 3 = 13 and ends the sheet at 17.
    const auto sheet = composeSheet({{filled(10, 5, red), filled(20, 10, blue)}, {filled(4, 4, green)}}, 3);
    ASSERT_EQ(sheet.getWidth(), 10 + 3 + 20);
    ASSERT_EQ(sheet.getHeight(), 10 + 3 + 4);

    struct Probe
    {
        int x, y;
        juce::Colour colour;
    };
    // The points lie on the edges: in the first row x 9 is the last red column, 10 to 12 the gap,
    // 13 to 32 blue; y 10 to 12 lies between the rows.
    const Probe probes[] = {
        {0, 0, red},         {9, 4, red},    {9, 5, background}, // below the shorter image
        {11, 0, background}, {13, 0, blue},  {32, 9, blue},       {0, 10, background},
        {0, 13, green},      {3, 16, green}, {4, 13, background}, {32, 16, background},
    };
    for (const auto& p : probes)
        EXPECT_EQ(sheet.getPixelAt(p.x, p.y).getARGB(), p.colour.getARGB()) << p.x << "," << p.y;
}

TEST(RenderShots, SnapshotsAtEachScale)
{
    juce::Component component;
    component.setSize(30, 20);
    const auto images = snapshots(component);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].getBounds(), juce::Rectangle<int>(0, 0, 30, 20));
    EXPECT_EQ(images[1].getBounds(), juce::Rectangle<int>(0, 0, 60, 40));
}

TEST(RenderShots, PngReplacesAnOlderFileAndReadsBack)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile("sheet.png");
    // Longer than the new picture: written after it, the old bytes would remain.
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("old ", 10000)));
    const auto image = composeSheet({{filled(7, 3, juce::Colours::orange)}}, 0);

    ASSERT_TRUE(writePng(image, file));
    juce::FileInputStream in(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.canUnderstand(in));
    // canUnderstand has read from the stream, so decoding must start over.
    in.setPosition(0);
    const auto back = png.decodeImage(in);
    ASSERT_EQ(back.getBounds(), image.getBounds());
    EXPECT_EQ(back.getPixelAt(6, 2).getARGB(), juce::Colours::orange.getARGB());
    const auto fresh = temp.folder.getChildFile("fresh.png");
    ASSERT_TRUE(writePng(image, fresh));
    // Equal sizes show that nothing of the 40,000 old bytes is left behind the picture.
    EXPECT_EQ(file.getSize(), fresh.getSize());
}

TEST(RenderShots, UnwritablePlacesFail)
{
    TempFolder temp;
    const auto image = filled(2, 2, juce::Colours::white);
    EXPECT_FALSE(writePng(image, temp.folder.getChildFile("missing/sheet.png")));
    EXPECT_FALSE(writePng(image, temp.folder)); // a folder
    EXPECT_TRUE(temp.folder.isDirectory());
}

TEST(RenderShots, ToolRunsWithItsLookOnlyWithOneArgument)
{
    char name[] = "tool", path[] = "out/sheet.png", extra[] = "more";
    int calls = 0;
    const auto render = [&](const juce::File& output)
    {
        ++calls;
        EXPECT_EQ(output, juce::File::getCurrentWorkingDirectory().getChildFile("out/sheet.png"));
        EXPECT_NE(dynamic_cast<MarkedLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        // Neither 0 nor the usage error's 2, so the result below can only come from here.
        return 7;
    };

    // argc counts the program name too, so one argument means argc 2.
    char* none[] = {name};
    char* two[] = {name, path, extra};
    EXPECT_EQ(runShotTool<MarkedLook>(1, none, "tool OUTPUT.png", render), 2);
    EXPECT_EQ(runShotTool<MarkedLook>(3, two, "tool OUTPUT.png", render), 2);
    EXPECT_EQ(calls, 0);

    char* one[] = {name, path};
    EXPECT_EQ(runShotTool<MarkedLook>(2, one, "tool OUTPUT.png", render), 7);
    EXPECT_EQ(calls, 1);
    // The look is not left behind as the default once the tool is done.
    EXPECT_EQ(dynamic_cast<MarkedLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
