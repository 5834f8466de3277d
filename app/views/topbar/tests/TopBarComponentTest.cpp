/*
 * Drives the top bar from two sides. The static rules for battery text, colour and frames are
 * called with plain numbers, while a complete bar sitting in a repaint recorder is moved through
 * its states by setters, clicks and timers. The listener gathers the events of the controls and
 * the recorder gathers the repainted areas, so tests read both back after acting. Clicks and
 * animation arrive through the message loop, so tests that depend on them pump it until a
 * condition holds before they check the result.
 */
#include "views/topbar/TopBarComponent.h"
#include "message-loop/PumpUntil.h"
#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using view_testing::RepaintRecorder;

namespace
{

// The images, listener and recorder come from the base class, so they are built before the bar and
// destroyed after it.
class TopBarTest : public view_testing::ViewTest
{
protected:
    TopBarTest()
    {
        // Colour and place are set before initContent. The position checks rely on this 1096 by 32
        // strip: the feedback button at x 1062 with width 28 ends at 1090, 6 pixels short of the
        // right edge.
        bar.setBackgroundColour(juce::Colours::black);
        placeInRecorder(bar, {0, 0, 1096, 32}, {0, 0, 1096, 32});
        bar.initContent();
    }

    // The dot is already visible after initContent, so it is hidden here, while the bar member
    // still exists. The bar itself is destroyed only after this body has run.
    ~TopBarTest() override { bar.alertDot.setVisible(false); }

    // The tooltip function yields "tip" and a number, which lets a test see which text id a
    // control asked for instead of comparing real wording.
    TopBarComponent bar{images, &listener, view_testing::numberedTooltip};
};

using norvik::testing::pumpUntil;

} // namespace

TEST(TopBarFrames, BatteryTextColourAndFrameByLevel)
{
    const juce::Colour red(0xFFFF7676u), grey(0xFFD9D9D9u);
    struct Case
    {
        int percent;
        bool charging;
        const char* text;
        juce::Colour colour;
        int frame;
    };
    // The levels sit in pairs on both sides of each limit, such as 95 and 94 for frame 0 and 1.
    // Text, colour and frame have limits of their own: 19 turns the text red but keeps the number,
    // and only 9 changes it to "Low battery". Charging overrides all three, so 9 while charging is
    // a grey "9%" with frame 7.
    const std::vector<Case> cases = {
        {100, false, "100%", grey, 0},     {95, false, "95%", grey, 0},       {94, false, "94%", grey, 1},
        {80, false, "80%", grey, 1},       {79, false, "79%", grey, 2},       {60, false, "60%", grey, 2},
        {59, false, "59%", grey, 3},       {40, false, "40%", grey, 3},       {39, false, "39%", grey, 4},
        {20, false, "20%", grey, 4},       {19, false, "19%", red, 5},        {10, false, "10%", red, 5},
        {9, false, "Low battery", red, 6}, {0, false, "Low battery", red, 6}, {9, true, "9%", grey, 7},
        {100, true, "100%", grey, 7},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TopBarComponent::batteryText(c.percent, c.charging), c.text) << c.percent;
        EXPECT_EQ(TopBarComponent::batteryTextColour(c.percent, c.charging), c.colour) << c.percent;
        EXPECT_EQ(TopBarComponent::batteryFrame(c.percent, c.charging), c.frame) << c.percent;
    }
}

TEST(TopBarFrames, SignalFrameByValueAndLink)
{
    struct Case
    {
        int value;
        bool linked;
        int frame;
    };
    // The lower limits are 90, 70, 50 and 40, and anything below 40, even a negative value, gives
    // frame 4. Without a link the value does not matter: 95 also gives frame 4.
    const std::vector<Case> cases = {{160, true, 0}, {90, true, 0}, {89, true, 1}, {70, true, 1},
                                     {69, true, 2},  {50, true, 2}, {49, true, 3}, {40, true, 3},
                                     {39, true, 4},  {-5, true, 4}, {95, false, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(TopBarComponent::signalFrame(c.value, c.linked), c.frame) << c.value << " " << c.linked;
}

TEST_F(TopBarTest, InitialContentShowsOnlyTheFixedItems)
{
    EXPECT_TRUE(bar.logo.isVisible());
    EXPECT_EQ(bar.logo.getPosition(), juce::Point<int>(12, 6));
    EXPECT_EQ(bar.title.getText(), "Headphones");
    EXPECT_EQ(bar.modelName.getText(), "NVH Wireless Studio Headphones");
    EXPECT_EQ(bar.devicesMenu.getBounds(), juce::Rectangle<int>(782, 2, 244, 28));
    EXPECT_FALSE(bar.devicesMenu.wheelSelectionEnabled);
    EXPECT_EQ(bar.feedbackButton.getBounds(), juce::Rectangle<int>(1062, 2, 28, 28));
    EXPECT_EQ(bar.refreshButton.getBounds(), juce::Rectangle<int>(1030, 2, 28, 28));
    EXPECT_FALSE(bar.feedbackButton.getWantsKeyboardFocus());
    EXPECT_FALSE(bar.refreshButton.getWantsKeyboardFocus());
    // The status items stay hidden until a setter gives them something to show. The dot is the
    // exception and is visible from the start.
    EXPECT_FALSE(bar.batteryImage.isVisible());
    EXPECT_FALSE(bar.batteryLabel.isVisible());
    EXPECT_FALSE(bar.signalImage.isVisible());
    EXPECT_FALSE(bar.bluetoothErrorIcon.isVisible());
    EXPECT_FALSE(bar.spinner.isVisible());
    EXPECT_TRUE(bar.alertDot.isVisible());
    EXPECT_FALSE(bar.debugSwitch.isVisible());
    EXPECT_FALSE(bar.headphonesErrorIcon.isVisible());

    EXPECT_EQ(bar.devicesMenu.getTooltip(), "tip10");
    EXPECT_EQ(bar.feedbackButton.getTooltip(), "tip11");
    EXPECT_EQ(bar.refreshButton.getTooltip(), "tip12");
    EXPECT_EQ(bar.bluetoothErrorIcon.getTooltip(), "tip13");
    EXPECT_EQ(bar.batteryLabel.getTooltip(), "tip9");
    // This text does not come from the tooltip function, so it has no "tip" number.
    EXPECT_EQ(bar.signalImage.getTooltip(), "Velvetair signal strength");
}

TEST_F(TopBarTest, ControlsReportWithTheirTags)
{
    // triggerClick only posts the click, so no event has arrived when these three calls return.
    // The expected tags follow the click order: feedback 75, refresh 77, logo 74.
    bar.feedbackButton.triggerClick();
    bar.refreshButton.triggerClick();
    bar.logo.triggerClick();
    pumpUntil([this] { return listener.events.size() >= 3; });
    std::vector<int> tags;
    for (const auto& e : listener.events)
        if (e.second == 0)
            tags.push_back(e.first);
    EXPECT_EQ(tags, (std::vector<int>{75, 77, 74}));
}

TEST_F(TopBarTest, BatteryLevelShowsItsTextColourAndFrame)
{
    // A level alone brings the battery into view, with no call to setBatteryVisible.
    bar.setBatteryLevel(19, false);
    EXPECT_TRUE(bar.batteryImage.isVisible());
    EXPECT_EQ(bar.batteryLabel.getText(), "19%");
    EXPECT_EQ(bar.batteryLabel.findColour(juce::Label::textColourId), juce::Colour(0xFFFF7676u));
    for (int frame = 0; frame < 8; ++frame)
    {
        // The index is the frame each level must give: 85 lies between 80 and 94 and gives frame
        // 1, 5 gives frame 6. The last 50 is passed as charging and gives frame 7 instead of 3.
        const int percent[] = {100, 85, 70, 50, 30, 15, 5, 50};
        bar.setBatteryLevel(percent[frame], frame == 7);
        EXPECT_EQ(bar.batteryImage.getFrameIndex(), frame);
    }
    bar.setSignalStrength(55, true);
    EXPECT_EQ(bar.signalImage.getFrameIndex(), 2);
    EXPECT_EQ(bar.signalValue.getText(), "55");
    // Losing the link changes the picture to frame 4, but the number still shows the value passed
    // in.
    bar.setSignalStrength(95, false);
    EXPECT_EQ(bar.signalImage.getFrameIndex(), 4);
    EXPECT_EQ(bar.signalValue.getText(), "95");
}

TEST_F(TopBarTest, BatteryComesBackOnlyWithANewLevel)
{
    // Asking for visibility is not enough before a level is known, and hiding the battery discards
    // the known level. After the hide below, setBatteryVisible(true) therefore shows nothing until
    // setBatteryLevel is called again, even with the same 50.
    bar.setBatteryVisible(true);
    EXPECT_FALSE(bar.batteryImage.isVisible());
    bar.setBatteryLevel(50, false);
    EXPECT_TRUE(bar.batteryImage.isVisible());
    bar.setBatteryVisible(false);
    EXPECT_FALSE(bar.batteryImage.isVisible());
    EXPECT_FALSE(bar.batteryLabel.isVisible());
    bar.setBatteryVisible(true);
    EXPECT_FALSE(bar.batteryImage.isVisible());
    bar.setBatteryLevel(50, false);
    bar.setBatteryVisible(true);
    EXPECT_TRUE(bar.batteryLabel.isVisible());
}

TEST_F(TopBarTest, StatusIconsLineUpLeftOfTheMenuAlignedAtTheBottom)
{
    bar.setBatteryLevel(50, false);
    bar.setSignalVisible(true);
    bar.setBluetoothAvailable(false);

    const auto text = bar.batteryLabel.getBounds();
    const auto battery = bar.batteryImage.getBounds();
    const auto signal = bar.signalImage.getBounds();
    const auto bluetooth = bar.bluetoothErrorIcon.getBounds();
    // The icons are chained from right to left, starting 2 pixels left of the menu. With the menu
    // at x 782 the Bluetooth icon ends at 772, and each icon further left ends 8 pixels before its
    // neighbour. The bottoms are offsets from a common line at 25, giving 26 for Bluetooth and 23
    // for the others.
    EXPECT_EQ(bluetooth.getRight() + 8, bar.devicesMenu.getX() - 2);
    EXPECT_EQ(bluetooth.getBottom(), 25 + 1);
    EXPECT_EQ(signal.getRight() + 8, bluetooth.getX());
    EXPECT_EQ(signal.getBottom(), 25 - 2);
    EXPECT_EQ(battery.getRight() + 8, signal.getX());
    EXPECT_EQ(battery.getBottom(), 25 - 2);
    EXPECT_EQ(text.getRight() + 1, battery.getX());
    EXPECT_EQ(text.getBottom(), 25 - 2);
    EXPECT_EQ(text.getWidth(), 65);

    // While the spinner turns, the icons end left of it.
    bar.setSpinnerVisible(true);
    EXPECT_EQ(bar.bluetoothErrorIcon.getRight(), bar.spinner.getX() - 2);
    bar.setSpinnerVisible(false);
    EXPECT_EQ(bar.bluetoothErrorIcon.getRight() + 8, bar.devicesMenu.getX() - 2);

    // Hidden items leave no gap.
    bar.setSignalVisible(false);
    bar.setBluetoothAvailable(true);
    // With both right-hand icons hidden, the battery takes over the first place and ends at 772.
    EXPECT_EQ(bar.batteryImage.getRight() + 8, bar.devicesMenu.getX() - 2);
}

TEST_F(TopBarTest, ServiceItemsToggleAndGateTheErrorIcons)
{
    // While the service items are hidden an error is ignored, and it is not kept for later: after
    // the toggle the same call has to be made again to show the icon.
    bar.showHeadphonesCommError(22);
    EXPECT_FALSE(bar.headphonesErrorIcon.isVisible());

    bar.toggleDebugControls();
    EXPECT_TRUE(bar.debugSwitch.isVisible());
    EXPECT_TRUE(bar.debugLabel.isVisible());
    EXPECT_TRUE(bar.signalValue.isVisible());

    bar.showHeadphonesCommError(22);
    EXPECT_TRUE(bar.headphonesErrorIcon.isVisible());
    EXPECT_FALSE(bar.transmitterErrorIcon.isVisible());
    bar.showTransmitterCommError(7);
    EXPECT_TRUE(bar.transmitterErrorIcon.isVisible());

    bar.toggleDebugControls();
    EXPECT_FALSE(bar.debugSwitch.isVisible());
    EXPECT_FALSE(bar.debugLabel.isVisible());
    EXPECT_FALSE(bar.signalValue.isVisible());

    // The second toggle has hidden the switch, so it is shown directly before the click.
    bar.debugSwitch.setVisible(true);
    bar.debugSwitch.triggerClick();
    pumpUntil([this] { return !listener.events.empty(); });
    // Stops the test here if no event came, because the next line indexes the list.
    ASSERT_FALSE(listener.events.empty());
    EXPECT_EQ(listener.events[0].first, 78);
    EXPECT_TRUE(bar.debugSwitch.getToggleState());
}

TEST(CommErrorIcon, StaysAtLeastItsTimeAndTellsTheResult)
{
    TopBarComponent::CommErrorIcon icon;
    EXPECT_EQ(icon.getTooltip(), "Communication error occured in last tick.");

    // Code 0 neither shows the icon nor starts its timer, which allows the tick to pass it on
    // every round.
    icon.showError(0);
    EXPECT_FALSE(icon.isVisible());
    EXPECT_FALSE(icon.isTimerRunning());

    icon.showError(22);
    EXPECT_TRUE(icon.isVisible());
    EXPECT_TRUE(icon.isTimerRunning());
    // The 1500 ms are only read, not waited for: the test calls timerCallback itself.
    EXPECT_EQ(icon.getTimerInterval(), 1500);
    EXPECT_EQ(icon.getTooltip(),
              "Communication error occured in last tick - USB error during communication with Gap9 (13)");

    icon.showError(99);
    EXPECT_EQ(icon.getTooltip(), "Communication error occured in last tick - Unknown");

    // Time-out with the pointer elsewhere: hidden at once.
    icon.timerCallback();
    EXPECT_FALSE(icon.isVisible());
    EXPECT_FALSE(icon.isTimerRunning());
    // The time-out also sets the exit flag, and the flag stays set on the hidden icon until the
    // next error.
    EXPECT_TRUE(icon.isHideOnExit());

    // A new error clears the exit flag, so leaving the icon keeps it.
    icon.showError(5);
    EXPECT_FALSE(icon.isHideOnExit());
    const juce::MouseEvent exit(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &icon, &icon, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
    icon.mouseExit(exit);
    EXPECT_TRUE(icon.isVisible());
    icon.timerCallback();
    EXPECT_FALSE(icon.isVisible());
}

TEST(AlertDot, PulsesTwiceAndHidesAfterFiftyFrames)
{
    EXPECT_EQ(TopBarComponent::AlertDot::alphaForFrame(0), 0);
    EXPECT_EQ(TopBarComponent::AlertDot::alphaForFrame(25), 0);
    EXPECT_EQ(TopBarComponent::AlertDot::alphaForFrame(50), 0);
    // Two pulses share 50 frames, so their middles lie at 12.5 and 37.5, between whole frames.
    // Frames 12 and 38 are therefore checked for at least 250 and not for the full 255.
    EXPECT_GE(TopBarComponent::AlertDot::alphaForFrame(12), 250);
    EXPECT_GE(TopBarComponent::AlertDot::alphaForFrame(38), 250);
    EXPECT_EQ(TopBarComponent::AlertDot::alphaForFrame(-12), TopBarComponent::AlertDot::alphaForFrame(12));

    TopBarComponent::AlertDot dot;
    dot.setBounds(0, 0, 7, 7);
    dot.setVisible(true);
    // Showing the dot stores the current count as the start, and the age of a pulse is the
    // difference between the two.
    EXPECT_EQ(dot.getStartFrame(), dot.getFrameCounter());
    pumpUntil([&dot] { return dot.getFrameCounter() - dot.getStartFrame() > 50; });
    ASSERT_GT(dot.getFrameCounter() - dot.getStartFrame(), 50);
    // Shown again while counting: the pulse starts from the new count.
    (void)dot.createComponentSnapshot(dot.getLocalBounds());
    // The snapshot has painted the dot once at an age above 50, and by then it must have hidden
    // itself.
    EXPECT_FALSE(dot.isVisible());
    dot.setVisible(true);
    EXPECT_EQ(dot.getStartFrame(), dot.getFrameCounter());
    dot.setVisible(false);
}

TEST_F(TopBarTest, UnchangedValuesRepaintNothingAndChangesOnlyTheirIcons)
{
    // The dot repaints by itself while it pulses, which would fill the recorder with areas that no
    // setter caused.
    bar.alertDot.setVisible(false);
    bar.setBatteryLevel(50, false);
    bar.setSignalVisible(true);
    bar.setSignalStrength(80, true);
    // Lets repaints still pending from the setup reach the recorder, so that the clear below
    // removes them.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);

    // What the view's 20 ms tick does when nothing changed.
    recorder.clear();
    for (int tick = 0; tick < 5; ++tick)
    {
        bar.setBatteryLevel(50, false);
        bar.setSignalStrength(80, true);
        bar.setSpinnerVisible(false);
        bar.showHeadphonesCommError(0);
        bar.setBatteryVisible(true);
        bar.setSignalVisible(true);
    }
    EXPECT_TRUE(recorder.areas.empty());

    // 50 to 49 keeps frame 3 and changes only the text, while 80 to 60 moves the signal from frame
    // 1 to 2.
    bar.setBatteryLevel(49, false);
    bar.setSignalStrength(60, true);
    EXPECT_FALSE(recorder.whole);
    ASSERT_FALSE(recorder.areas.empty());
    // The battery picture lies between the text and the signal, so the union of the outer two
    // covers all three.
    const auto cluster = bar.batteryLabel.getBounds().getUnion(bar.signalImage.getBounds());
    for (const auto& area : recorder.areas)
        EXPECT_TRUE(cluster.contains(area)) << area.toString();
}

TEST_F(TopBarTest, TheTurningSpinnerAndThePulsingDotRepaintOnlyThemselves)
{
    bar.setSpinnerVisible(true);
    bar.pulseAlertDot();
    // Showing the spinner moves the icons and may repaint more than the animation does, so
    // recording starts only after that.
    recorder.clear();
    pumpUntil([this] { return recorder.areas.size() >= 10; });
    ASSERT_GE(recorder.areas.size(), 10u);
    EXPECT_FALSE(recorder.whole);
    for (const auto& area : recorder.areas)
        EXPECT_TRUE(bar.spinner.getBounds().contains(area) || bar.alertDot.getBounds().contains(area))
            << area.toString();
    bar.setSpinnerVisible(false);
}
