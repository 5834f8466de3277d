/*
 * Checks the settings rows, the sound profile buttons and the studio overlay through bounds,
 * tooltips, recorded events and pixels. Each test builds its components on the RowsTest fixture,
 * which supplies loaded images. Drawing tests render a component into an image, change one thing,
 * render again and compare chosen rectangles. Click tests have to run the message loop before they
 * look at the outcome, because triggerClick only posts the click.
 */
#include "views/settings/SettingsRows.h"
#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Keeps the events as (tag, code) pairs in order of arrival, so a test can count one exact pair.
struct RecordingListener : NVControlsListener
{
    void controlEvent(NVControlBase* control, int eventCode) override { events.push_back({control->tag, eventCode}); }
    std::vector<std::pair<int, int>> events;
};

class RowsTest : public ::testing::Test
{
protected:
    // The images are loaded before any test body runs, as the tests call getImage straight away.
    RowsTest() { images.loadPendingImages(); }

    juce::Image snapshot(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f); }

    // Right and bottom edges are exclusive, so {0, 0, 100, 52} covers columns 0 to 99 and rows 0
    // to 51. An empty area counts as equal.
    static bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    }

    // Declared before the images, so it is constructed first and destroyed last.
    view_testing::DefaultLookAndFeel lookAndFeel;
    MRImagesContainer images;
};

// A curve across the whole band, 10 dB up.
void fillCurve(FrequencyResponseGraph::Curve& curve)
{
    // The x values are base-10 logarithms of the frequency: 31 points from log10(20), about 1.301,
    // in steps of 0.1 to about 4.301, which is log10(20000).
    for (int i = 0; i <= 30; ++i)
        curve.points.push_back({std::log10(20.0) + i * 0.1, 10.0});
}

} // namespace

TEST_F(RowsTest, ProfileButtonTakesThePictureSizeAndATextStrip)
{
    SoundProfileButton button(norvik::ControlTag::profileEnhancedHighs, images.getImage("sound_profile_btn_off_png"),
                              images.getImage("sound_profile_btn_on_png"));
    // The height of 72 is made up of 52 rows of picture and 20 rows of text strip below it.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(0, 0, 100, 72));
    EXPECT_EQ(button.tag, 7);
    button.setTexts("Enhanced bass");
    // One setTexts call with a single argument has to fill both texts.
    EXPECT_EQ(button.getFirstText(), "Enhanced bass");
    EXPECT_EQ(button.getSecondText(), "Enhanced bass");
    EXPECT_FLOAT_EQ(button.curve.minDb, -20.0f);
    EXPECT_FLOAT_EQ(button.curve.maxDb, 20.0f);
    EXPECT_NEAR(button.curve.maxLogFrequency, std::log10(20000.0f), 1e-6);
}

TEST_F(RowsTest, AClickReportsButLeavesTheStateToTheOwner)
{
    RecordingListener listener;
    LeftClickOnly<SoundProfileButton> button(norvik::ControlTag::profileCustom2,
                                             images.getImage("sound_profile_btn_off_png"), nullptr);
    button.addListener(&listener);
    button.triggerClick();
    // triggerClick is asynchronous, so without this run of the message loop no event would have
    // been recorded yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Other events may be recorded as well; only the pair of this button's tag, 9, and code 0 must
    // occur exactly once.
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), std::make_pair(9, 0)), 1);
    EXPECT_FALSE(button.getToggleState());
}

TEST_F(RowsTest, WithoutAnOnPictureTheOffPictureServesBothStates)
{
    SoundProfileButton single(norvik::ControlTag::profileTransparent, images.getImage("sound_profile_btn_off_png"),
                              nullptr);
    SoundProfileButton both(norvik::ControlTag::profileTransparent, images.getImage("sound_profile_btn_off_png"),
                            images.getImage("sound_profile_btn_on_png"));
    // The picture alone, without the text strip in rows 52 to 71.
    const juce::Rectangle<int> picture(0, 0, 100, 52);
    const auto singleOff = snapshot(single);
    // The state is set without a notification, so the pictures are compared with no click or
    // listener involved.
    single.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(samePixels(singleOff, snapshot(single), picture));

    const auto bothOff = snapshot(both);
    both.setToggleState(true, juce::dontSendNotification);
    // The counterpart with two pictures shows that the comparison does notice a change of state.
    EXPECT_FALSE(samePixels(bothOff, snapshot(both), picture));
}

TEST_F(RowsTest, AnEmptyRasterPaintsNothingNotEvenTheName)
{
    // The image is given this set's address, so the set is declared first and outlives the button.
    NVScaleSet emptySet;
    SoundProfileButton button(norvik::ControlTag::profileTransparent, std::make_shared<NVImage>(&emptySet), nullptr);
    // An explicit size gives the snapshot 7200 pixels to count, so a zero cannot come from an
    // empty area.
    button.setSize(100, 72);
    button.setTexts("Transparent");
    fillCurve(button.curve);
    EXPECT_EQ(view_testing::countOpaquePixels(snapshot(button), button.getLocalBounds()), 0);
}

TEST_F(RowsTest, TheCurveAndTheNameDrawOnlyWhereTheyBelong)
{
    SoundProfileButton button(norvik::ControlTag::profileTransparent, images.getImage("sound_profile_btn_off_png"),
                              nullptr);
    // Each snapshot adds one thing to the one before, so a difference can only come from the name
    // or from the curve.
    const auto plain = snapshot(button);

    button.setTexts("Custom 1");
    const auto named = snapshot(button);
    EXPECT_TRUE(samePixels(plain, named, {0, 0, 100, 52}));
    EXPECT_FALSE(samePixels(plain, named, {0, 52, 100, 20}));

    fillCurve(button.curve);
    const auto withCurve = snapshot(button);
    // The picture less 4 pixels on each side: 100 - 8 = 92 wide and 52 - 8 = 44 high.
    EXPECT_FALSE(samePixels(named, withCurve, {4, 4, 92, 44}));
    // Clipped 4 pixels in from the picture's edges; the name strip untouched.
    EXPECT_TRUE(samePixels(named, withCurve, {0, 0, 100, 4}));
    // Covers the picture's last four rows, 48 to 51, together with the whole name strip, 52 to 71.
    EXPECT_TRUE(samePixels(named, withCurve, {0, 48, 100, 24}));
    EXPECT_TRUE(samePixels(named, withCurve, {0, 0, 4, 52}));
    EXPECT_TRUE(samePixels(named, withCurve, {96, 0, 4, 52}));
}

TEST_F(RowsTest, ProfileRowPlacesItsButtonsRightAlignedInEqualCells)
{
    SoundProfilesSettingsRow row;
    EXPECT_EQ(row.getHeight(), 118);
    // The row is handed plain pointers while this vector owns the buttons. Being declared after
    // the row, it destroys them while the row still exists.
    std::vector<std::unique_ptr<SoundProfileButton>> buttons;
    for (int i = 0; i < 6; ++i)
    {
        buttons.push_back(std::make_unique<SoundProfileButton>(norvik::profileButton(i),
                                                               images.getImage("sound_profile_btn_off_png"), nullptr));
        row.addItem(buttons.back().get());
    }
    row.setSize(760, 118);
    EXPECT_EQ(row.getLabel().getBounds(), juce::Rectangle<int>(5, 0, 150, 39));
    // Six buttons of 100 and five gaps of 23 make 715, so gridX is 5 + 746 - 715 = 36. Buttons
    // follow every 123 pixels, and the last one ends at 36 + 615 + 100 = 751, the right end of the
    // content.
    const int gridX = 5 + (760 - 14) - (6 * 100 + 115);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buttons[static_cast<size_t>(i)]->getBounds(), juce::Rectangle<int>(gridX + i * 123, 36, 100, 72))
            << i;

    // Narrower than the grid: the grid keeps its width and starts left of the row.
    row.setSize(300, 118);
    // Here the first button starts at 5 + 286 - 715 = -424, while the last still ends at 291.
    EXPECT_EQ(buttons[0]->getX(), 5 + (300 - 14) - 715);
    EXPECT_EQ(buttons[5]->getRight(), 5 + (300 - 14));
}

TEST_F(RowsTest, StudioRowLayoutAndOverlayFollowTheSwitch)
{
    StudioModeSettingsRow row;
    EXPECT_EQ(row.getHeight(), 290);
    EXPECT_FALSE(row.studioSwitch.getWantsKeyboardFocus());
    row.studioSwitch.setImage({0, 0}, images.getImage("CLEARHALL_ONOFF_png"), 2);
    row.picture.setBackgroundImage(images.getImage("studio_png"));
    row.setSize(732, 290);

    // The content is 722 wide from x = 5 and so ends at 727. The switch stops 4 pixels short of
    // that, which puts its left edge at 689.
    EXPECT_EQ(row.studioSwitch.getBounds(), juce::Rectangle<int>(5 + 722 - 4 - 34, 10, 34, 18));
    // The picture starts right under the 39-pixel label and is inset 5 pixels from each side of
    // the content.
    EXPECT_EQ(row.picture.getBounds(), juce::Rectangle<int>(10, 39, 712, 234));
    EXPECT_EQ(row.overlay.getBounds(), row.picture.getBounds());
    EXPECT_EQ(row.getLabel().getBounds(), juce::Rectangle<int>(5, 0, 722, 39));

    EXPECT_FALSE(row.overlay.isActive());
    // No listener is attached by the test; the row itself must carry the switch's new state to the
    // overlay. The second click proves the way back.
    row.studioSwitch.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(row.studioSwitch.getToggleState());
    EXPECT_TRUE(row.overlay.isActive());
    row.studioSwitch.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(row.overlay.isActive());
}

TEST_F(RowsTest, StudioSwitchTooltipFollowsTheRowsEnablementThroughItsParent)
{
    // Declared before the row, so the row is destroyed first and leaves a parent that still
    // exists.
    juce::Component category;
    StudioModeSettingsRow row;
    category.addAndMakeVisible(row);
    // Only the parent is disabled. The row's own flag stays on, yet JUCE reports a child of a
    // disabled parent as disabled, and the tooltip must follow that.
    category.setEnabled(false);
    EXPECT_EQ(row.studioSwitch.getTooltip(), "Feature not available now");
    category.setEnabled(true);
    EXPECT_EQ(row.studioSwitch.getTooltip(),
              "Monitor your audio as if you're sitting in the perfect studio with perfect speakers");
    // Now the parent is enabled and the row alone is off, which must give the same text.
    row.setEnabled(false);
    EXPECT_EQ(row.studioSwitch.getTooltip(), "Feature not available now");
}

TEST_F(RowsTest, OverlayFramesGreenWhenActiveAndVeilsWhenNot)
{
    StudioImageOverlay overlay;
    overlay.setSize(100, 60);
    const auto veiled = snapshot(overlay);
    // An inactive overlay covers even its centre with a veil of alpha 76 out of 255, about 30
    // percent.
    EXPECT_EQ(veiled.getPixelAt(50, 30).getAlpha(), 0x4C);

    overlay.setActive(true);
    const auto framed = snapshot(overlay);
    EXPECT_EQ(framed.getPixelAt(50, 30).getAlpha(), 0);
    // The second row from the top lies within the frame. Only the dominance of green is checked,
    // so the exact shade can change without breaking the test.
    const auto edge = framed.getPixelAt(50, 1);
    EXPECT_GT(edge.getAlpha(), 0);
    EXPECT_GT(edge.getGreen(), edge.getRed());
    EXPECT_GT(edge.getGreen(), edge.getBlue());
}
