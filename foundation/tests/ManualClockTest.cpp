/*
 * Checks that a ManualClock moves its times without really waiting, that its wall time can be set
 * apart from its steady time, and that the system clock does wait.
 */
#include "clock/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace norvik
{

TEST(ManualClock, SleepingAdvancesBothTimesAtOnce)
{
    testing::ManualClock clock;
    Clock& asClock = clock;
    const auto steady = asClock.now();
    const auto wall = asClock.wallNow();
    const auto realBefore = std::chrono::steady_clock::now();
    asClock.sleepFor(2h);
    // The limit is generous for slow machines, yet far below the two hours asked for.
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, 10s);
    EXPECT_EQ(asClock.millisecondsSince(steady), 2h);
    EXPECT_EQ(asClock.wallNow() - wall, 2h);
}

TEST(ManualClock, WallTimeCanBeSetWithoutMovingSteadyTime)
{
    testing::ManualClock clock;
    const auto steady = clock.now();
    clock.setWallTime(Clock::WallTime{});
    EXPECT_EQ(clock.wallNow(), Clock::WallTime{});
    EXPECT_EQ(clock.now(), steady);
}

TEST(SystemClock, SleepsForRealAndMovesForward)
{
    Clock& clock = systemClock();
    const auto start = clock.now();
    clock.sleepFor(2ms);
    // A sleep may last longer than asked but not shorter, so only the lower bound is checked.
    EXPECT_GE(clock.now() - start, 2ms);
    clock.sleepFor(-1ms); // nothing to wait for
}

} // namespace norvik
