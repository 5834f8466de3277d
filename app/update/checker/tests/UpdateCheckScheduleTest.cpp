#include "update/checker/UpdateCheckSchedule.h"

#include "clock/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
// Runs the schedule the way the checker's timer does, on a manual clock in
// a fixed zone: the first call a second after the start, then every minute.
class ScheduleRun
{
public:
    // Starts at this local time of 2025-03-14 (UTC+2, no daylight saving).
    ScheduleRun(int hour, int minute)
    {
        std::tm local{};
        local.tm_year = 2025 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 14;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_isdst = 0;
        start = std::chrono::system_clock::from_time_t(std::mktime(&local));
        clock.setWallTime(start);
    }

    // Runs the timer until `duration` after the start; returns when each
    // check happened, as minutes after the start.
    std::vector<double> runFor(std::chrono::minutes duration, bool autoOn = true)
    {
        std::vector<double> checks;
        int interval = UpdateCheckSchedule::firstIntervalMs;
        while (true)
        {
            clock.advance(std::chrono::milliseconds(interval));
            if (clock.wallNow() - start > duration)
                break;
            if (schedule.onTimer(UpdateCheckSchedule::localHour(clock.wallNow())) && autoOn)
                checks.push_back(std::chrono::duration<double, std::ratio<60>>(clock.wallNow() - start).count());
            interval = UpdateCheckSchedule::intervalMs;
        }
        return checks;
    }

    norvik::testing::ManualClock clock;
    norvik::Clock::WallTime start;
    UpdateCheckSchedule schedule;
};

class UpdateCheckScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "XST-2", 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }
};

constexpr double firstCall = 1.0 / 60;

TEST_F(UpdateCheckScheduleTest, StartedAtEightChecksAtStartAndAtTen)
{
    ScheduleRun run(8, 0);
    const auto checks = run.runFor(std::chrono::hours(14));
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_DOUBLE_EQ(checks[0], firstCall);
    // The first minute tick at or after 10:00.
    EXPECT_NEAR(checks[1], 120.0, 1.0);
    EXPECT_GE(checks[1], 120.0);
}

TEST_F(UpdateCheckScheduleTest, StartedAtElevenChecksNextAtTenTheDayAfter)
{
    ScheduleRun run(11, 0);
    const auto checks = run.runFor(std::chrono::hours(48));
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_DOUBLE_EQ(checks[0], firstCall);
    EXPECT_NEAR(checks[1], 23 * 60.0, 1.0);
    EXPECT_NEAR(checks[2], 47 * 60.0, 1.0);
}

TEST_F(UpdateCheckScheduleTest, SwitchedOffAndOnAfterTenChecksAtOnce)
{
    ScheduleRun run(8, 0);
    run.runFor(std::chrono::hours(3));
    // 11:00: today's check is done. Off, then on again: the next call checks.
    run.schedule.switchedOff();
    EXPECT_TRUE(run.schedule.onTimer(11));
    EXPECT_FALSE(run.schedule.onTimer(11));
}

TEST_F(UpdateCheckScheduleTest, FirstCallAtTenChecksOnce)
{
    ScheduleRun run(10, 0);
    const auto checks = run.runFor(std::chrono::hours(2));
    EXPECT_EQ(checks, std::vector<double>{firstCall});
}

TEST_F(UpdateCheckScheduleTest, LocalHourFollowsTheZone)
{
    const auto utcNoon = std::chrono::system_clock::from_time_t(1741953600); // 2025-03-14T12:00:00Z
    EXPECT_EQ(UpdateCheckSchedule::localHour(utcNoon), 14);
}
} // namespace
