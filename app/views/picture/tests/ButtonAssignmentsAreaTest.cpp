/*
 * Checks the button assignments block with real pictures: its grid, the range of box tags, the
 * press marks, the painting and the mouse wheel. The fixture goes through the same steps as an
 * owner, filling and sizing the boxes before it calls buildContent. The thread tests rely on the
 * test body running on the message thread: posted changes stay pending until the test itself runs
 * the message loop.
 */
#include "views/picture/ButtonAssignmentsArea.h"

#include "ui/KalvostarLookAndFeel.h"

#include "message-loop/PumpUntil.h"
#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

namespace
{
using view_testing::loadedImages;

using norvik::testing::pumpUntil;

// The look-and-feel is declared before the area, so it is also destroyed after it.
class Area : public testing::Test
{
protected:
    Area()
    {
        // Comes before the area is made, so that everything built below already finds these
        // colours and fonts.
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        area = std::make_unique<ButtonAssignmentsArea>(&loadedImages());
        // Size and items have to be set before buildContent, which lays out the grid around the
        // boxes. Two items are needed so that the wheel test has another choice to move to.
        for (auto& box : area->assignmentBoxes)
        {
            box.setSize(120, 28);
            box.addItem("Play/Pause", 1);
            box.addItem("Next song", 2);
            box.setSelectedId(1, juce::dontSendNotification);
        }
        area->setBounds(0, 0, 650, 520);
        area->buildContent();
    }
    ~Area() override
    {
        // The area goes first, while the default look-and-feel it was built with is still set.
        area.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void press(int id, int value)
    {
        const int event[2] = {id, value};
        area->showButtonPress(event);
    }

    // One entry per mark, in the order of indicatorTable: ids 136, 135, 24, 137, 138, 139.
    std::vector<bool> visibleIndicators()
    {
        std::vector<bool> result;
        for (int i = 0; i < ButtonPressesOverlay::indicatorCount; ++i)
            result.push_back(area->pressOverlay.getIndicator(i).isVisible());
        return result;
    }

    KalvostarLookAndFeel lookAndFeel;
    std::unique_ptr<ButtonAssignmentsArea> area;
};
} // namespace

// The expected numbers follow from boxes of 120 by 28. Columns are 120 + 12 = 132 apart, from 121
// to 253, and rows are 28 + 8 = 36 apart, from 443 to 479. The column captions end at 406 + 31 =
// 437, which leaves 6 above the first row.
TEST_F(Area, LaysOutTheGridBelowThePicture)
{
    EXPECT_EQ(area->captionA.getBounds(), juce::Rectangle<int>(121, 406, 120, 31));
    EXPECT_EQ(area->captionB.getBounds(), juce::Rectangle<int>(253, 406, 120, 31));
    EXPECT_EQ(area->getBox(30).getPosition(), juce::Point<int>(121, 443));
    // Tags run down a column first: 30 and 31 belong to A, 32 and 33 to B.
    EXPECT_EQ(area->getBox(32).getPosition(), juce::Point<int>(253, 443));
    EXPECT_EQ(area->getBox(31).getPosition(), juce::Point<int>(121, 479));
    EXPECT_EQ(area->getBox(33).getPosition(), juce::Point<int>(253, 479));
    EXPECT_EQ(area->singlePressCaption.getBounds(), juce::Rectangle<int>(30, 443, 80, 28));
    EXPECT_EQ(area->doublePressCaption.getBounds(), juce::Rectangle<int>(30, 479, 80, 28));
    EXPECT_EQ(area->picture.getBounds(), juce::Rectangle<int>(0, 0, 650, 412));
    EXPECT_EQ(area->pressOverlay.getBounds(), juce::Rectangle<int>(0, 0, 650, 412));
    EXPECT_EQ(area->resetButton.getPosition(), juce::Point<int>(624, 15));
    // Reaches the right edge of the area, as 580 + 70 = 650.
    EXPECT_EQ(area->lockTooltipArea.getBounds(), juce::Rectangle<int>(580, 182, 70, 50));
}

// All eight boxes are set up alike, with tag, tooltip and wheel setting, but only tags 30 to 33
// are shown. The captions C and D stay hidden in the same way.
TEST_F(Area, ShowsOnlyTheFourBoxesAndTwoColumnsInUse)
{
    for (int tag = 30; tag <= 37; ++tag)
    {
        SCOPED_TRACE(tag);
        auto& box = area->getBox(tag);
        EXPECT_EQ(box.tag, tag);
        EXPECT_EQ(box.isVisible(), tag <= 33);
        EXPECT_FALSE(box.wheelSelectionEnabled);
        EXPECT_EQ(box.getTooltip(), "Select feature to assign");
    }
    EXPECT_TRUE(area->captionA.isVisible());
    EXPECT_TRUE(area->captionB.isVisible());
    EXPECT_FALSE(area->captionC.isVisible());
    EXPECT_FALSE(area->captionD.isVisible());
    EXPECT_EQ(area->captionA.getText(), "A");
    EXPECT_EQ(area->singlePressCaption.getText(), "Single press");
    EXPECT_EQ(area->doublePressCaption.getText(), "Double press");
    EXPECT_EQ(area->resetButton.tag, 29);
    EXPECT_FALSE(area->resetButton.getWantsKeyboardFocus());
    EXPECT_EQ(area->resetButton.getTooltip(), "Reset all button assignments to default");
    EXPECT_EQ(area->lockTooltipArea.getTooltip(), "Long press on both custom buttons to enable/disable lock mode");
}

// Tag 37 is the last valid one, as 30 + 8 - 1. For 29 the difference is -1, which becomes a huge
// index that at() refuses. The smallest int checks that the subtraction is done in 64 bits, where
// it cannot overflow.
TEST_F(Area, ATagOutsideTheEightBoxesIsRefused)
{
    EXPECT_NO_THROW(area->getBox(ButtonAssignmentsArea::firstBoxTag + ButtonAssignmentsArea::boxCount - 1));
    for (const int tag : {29, 38, 0, -1, std::numeric_limits<int>::min()})
        EXPECT_THROW(area->getBox(tag), std::out_of_range) << tag;
}

// A height of zero must not lead to a new layout; the bounds from the fixture have to survive.
TEST_F(Area, AResizeToNothingKeepsTheLayout)
{
    area->setSize(650, 0);
    EXPECT_EQ(area->picture.getBounds(), juce::Rectangle<int>(0, 0, 650, 412));
    EXPECT_EQ(area->getBox(33).getPosition(), juce::Point<int>(253, 479));
}

TEST_F(Area, IndicatorsSitOnTheDrawingWithTheSizeOfTheirPictures)
{
    for (int i = 0; i < ButtonPressesOverlay::indicatorCount; ++i)
    {
        SCOPED_TRACE(i);
        const auto& indicator = area->pressOverlay.getIndicator(i);
        EXPECT_EQ(indicator.getPosition(), ButtonPressesOverlay::indicatorTable[static_cast<size_t>(i)].topLeft);
        // The fixture never calls loadImages, so a size above zero shows that buildContent has
        // done it.
        EXPECT_GT(indicator.getWidth(), 0);
        EXPECT_GT(indicator.getHeight(), 0);
        EXPECT_FALSE(indicator.isVisible());
    }
}

// The cases build on each other: each starts with the marks the previous one left. Value 4 is the
// lowest that shows a mark and 3 the highest that hides it. Id 25 leaves everything as it was, and
// -1 hides a mark just as 0 does.
TEST_F(Area, PressEventsFromTheMessageThreadShowAndHideTheirIndicator)
{
    struct Case
    {
        int id;
        int value;
        std::vector<bool> visibleAfter;
    };
    const Case cases[] = {
        {135, 4, {false, true, false, false, false, false}},
        {135, 3, {false, false, false, false, false, false}},
        {24, 5, {false, false, true, false, false, false}},
        {25, 5, {false, false, true, false, false, false}}, // not a button with an indicator
        {136, 9, {true, false, true, false, false, false}},
        {137, 4, {true, false, true, true, false, false}},
        {138, 4, {true, false, true, true, true, false}},
        {139, 4, {true, false, true, true, true, true}},
        {24, 0, {true, false, false, true, true, true}},
        {139, -1, {true, false, false, true, true, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + ", " + juce::String(c.value));
        press(c.id, c.value);
        EXPECT_EQ(visibleIndicators(), c.visibleAfter);
    }
    EXPECT_EQ(area->pressOverlay.getIndicator(2).getPosition(), juce::Point<int>(222, 259));
}

TEST_F(Area, APressFromADeviceThreadNeverWaitsForTheMessageThread)
{
    // The message thread (this one) is busy waiting for the device thread: a
    // call that needed the message thread would never come back.
    auto done = std::async(std::launch::async,
                           [this]
                           {
                               press(135, 5);
                               press(139, 5);
                           });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The message loop has not run since the presses, so the flags are stored but no mark has
    // changed yet.
    EXPECT_EQ(visibleIndicators(), std::vector<bool>(6, false)) << "changed only on the message thread";

    // Running the loop delivers the posted update. Ids 135 and 139 are the marks at index 1 and 5.
    EXPECT_TRUE(pumpUntil([this] { return visibleIndicators() == std::vector<bool>{0, 1, 0, 0, 0, 1}; }));
}

// Each thread works on one id only, so the final value of each flag is certain whatever the order
// of the threads. The updates they post may merge, so only the end state is compared.
TEST_F(Area, PressesFromSeveralThreadsEndInTheLastStateOfEachButton)
{
    constexpr int rounds = 2000;
    std::vector<std::thread> threads;
    const int ids[] = {136, 135, 24, 137, 138, 139};
    for (int id : ids)
        threads.emplace_back(
            [this, id]
            {
                for (int i = 0; i < rounds; ++i)
                    press(id, i % 2 == 0 ? 5 : 0);
                // The last word: buttons of even ids stay held.
                press(id, id % 2 == 0 ? 5 : 0);
            });
    for (auto& thread : threads)
        thread.join();

    // The even ids 136, 24 and 138 are at index 0, 2 and 4. The loop itself ends with i = 1999,
    // which releases the button, so the held state can come only from the last press.
    const std::vector<bool> expected{true, false, true, false, true, false};
    EXPECT_TRUE(pumpUntil([&] { return visibleIndicators() == expected; }));
}

// The press is posted but not delivered when the area is destroyed. The loop then runs for 50 ms,
// in which a callback left in the queue would reach the dead overlay. Getting to the end is the
// whole check.
TEST_F(Area, APressStillOnItsWayIsDroppedWhenTheAreaGoes)
{
    auto done = std::async(std::launch::async, [this] { press(24, 5); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    area.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    SUCCEED();
}

TEST_F(Area, PaintsThePictureAndAShownIndicator)
{
    const auto background = lookAndFeel.findColour(NVColours::areaBackground);
    auto before = area->createComponentSnapshot(area->getLocalBounds(), true, 1.0f);
    // This point is below the picture, which ends at 412, and left of the captions, which start at
    // x = 30, so only the fill can show there.
    EXPECT_EQ(before.getPixelAt(2, 515).getARGB(), background.getARGB()) << "opaque fill";

    // Each picture at its place: the left earcup from (50, 2), the right one
    // from (391, 5), the lock buttons from (596, 184).
    EXPECT_NE(before.getPixelAt(50 + 100, 2 + 200).getARGB(), background.getARGB()) << "left earcup";
    EXPECT_NE(before.getPixelAt(391 + 60, 5 + 200).getARGB(), background.getARGB()) << "right earcup";
    EXPECT_NE(before.getPixelAt(596 + 16, 184 + 24).getARGB(), background.getARGB()) << "lock buttons";

    const auto centre = area->pressOverlay.getIndicator(2).getBounds().getCentre();
    // Used only in the failure message below.
    const auto under = before.getPixelAt(centre.x, centre.y).getARGB();
    press(24, 5);
    auto after = area->createComponentSnapshot(area->getLocalBounds(), true, 1.0f);
    int changed = 0;
    // The overlay starts at (0, 0) in the area, so the bounds of the mark serve as snapshot
    // coordinates without conversion.
    const auto bounds = area->pressOverlay.getIndicator(2).getBounds();
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            changed += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(changed, 0) << "the power indicator is drawn over " << juce::String::toHexString(under);
}

// The page is 300 high and the area 520, so there is room to scroll. The wheel event is handed
// straight to the box, which has to pass it on to the viewport instead of changing its selection.
TEST_F(Area, TheWheelOverAnAssignmentBoxScrollsThePageNotTheChoice)
{
    juce::Viewport page;
    page.setBounds(0, 0, 650, 300);
    // The viewport takes ownership, hence release(). The fixture's pointer is null from here on,
    // and its reset() has nothing left to delete.
    page.setViewedComponent(area.release(), true);
    auto* viewed = dynamic_cast<ButtonAssignmentsArea*>(page.getViewedComponent());
    ASSERT_NE(viewed, nullptr);
    auto& box = viewed->getBox(30);

    juce::MouseWheelDetails wheel{};
    // A negative delta scrolls down, the only way the page can move from its top position.
    wheel.deltaY = -0.5f;
    const auto point = box.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), point, juce::ModifierKeys(), 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &box, &box, juce::Time::getCurrentTime(), point,
                                 juce::Time::getCurrentTime(), 1, false);
    box.mouseWheelMove(event, wheel);

    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_GT(page.getViewPositionY(), 0);
}
