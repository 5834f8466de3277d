// The pacer's ticks: on the window's frames while it has them, on the timer
// without, and never on both.

#include "ui/NVFramePacer.h"

#include <gtest/gtest.h>

namespace
{
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct Paced : juce::Component, juce::Timer
{
    Paced() { setBounds(80, 80, 120, 60); }
    void timerCallback() override { pacer.timerFired(); }

    std::vector<double> ticks;
    NVFramePacer pacer{*this, *this, [this] { ticks.push_back(juce::Time::getMillisecondCounterHiRes()); }};
};

// The longest gap between two ticks, in ms.
double longestGap(const std::vector<double>& ticks)
{
    double gap = 0.0;
    for (size_t i = 1; i < ticks.size(); ++i)
        gap = std::max(gap, ticks[i] - ticks[i - 1]);
    return gap;
}
} // namespace

TEST(FramePacer, WithoutAWindowTheTimerTicks)
{
    Paced paced;
    paced.pacer.start(20);
    pump(300);
    EXPECT_FALSE(paced.pacer.isOnFrames());
    EXPECT_EQ(paced.getTimerInterval(), 20);
    EXPECT_GE(paced.ticks.size(), 5u);

    paced.pacer.stop();
    const auto ticks = paced.ticks.size();
    pump(100);
    EXPECT_EQ(paced.ticks.size(), ticks);
    EXPECT_FALSE(paced.isTimerRunning());
}

// The paced component in a window of its own.
class FramePacerInAWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no X server";
        paced.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        paced.setVisible(true);
    }

    Paced paced;
};

TEST_F(FramePacerInAWindow, FramesTakeTheTicksAndTheTimerTakesThemBackWhenTheyStop)
{
    paced.pacer.start(20);
    pump(600);
    ASSERT_TRUE(paced.pacer.isOnFrames());
    EXPECT_EQ(paced.getTimerInterval(), NVFramePacer::frameWatchdogMs) << "the timer only watches the frames";
    const auto onFrames = paced.ticks.size();
    EXPECT_GE(onFrames, 6u);
    // Never two ticks closer than half a period: frames faster than the period do not tick on each one.
    for (size_t i = 1; i < paced.ticks.size(); ++i)
        EXPECT_GE(paced.ticks[i] - paced.ticks[i - 1], 9.0) << i;

    // Hidden: the window's frames end with its native window. The watchdog
    // sees that at its next look or the one after.
    paced.removeFromDesktop();
    pump(2 * NVFramePacer::frameWatchdogMs + 300);
    EXPECT_FALSE(paced.pacer.isOnFrames());
    EXPECT_EQ(paced.getTimerInterval(), 20);
    EXPECT_GT(paced.ticks.size(), onFrames + 5) << "the timer ticks again";
}

TEST_F(FramePacerInAWindow, OnTimerOnlyFramesDoNotTick)
{
    paced.pacer.startOnTimerOnly(250);
    pump(600);
    EXPECT_FALSE(paced.pacer.isOnFrames());
    EXPECT_EQ(paced.getTimerInterval(), 250);
    EXPECT_LE(paced.ticks.size(), 3u);
    EXPECT_GE(longestGap(paced.ticks), 200.0);
}
