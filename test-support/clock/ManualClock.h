#pragma once

#include "norvik/Clock.h"

#include <mutex>
#include <thread>

namespace norvik::testing
{

// A clock that moves only when told to or when someone sleeps on it: sleeping
// advances the time at once, so schedules run in microseconds.
class ManualClock final : public Clock
{
public:
    SteadyTime now() const override
    {
        const std::lock_guard lock(mutex);
        return steady;
    }

    WallTime wallNow() const override
    {
        const std::lock_guard lock(mutex);
        return wall;
    }

    void sleepFor(std::chrono::nanoseconds duration) override
    {
        advance(duration);
        // Lets the other threads of a test see the new time before this one goes on.
        std::this_thread::yield();
    }

    void advance(std::chrono::nanoseconds duration)
    {
        if (duration <= std::chrono::nanoseconds::zero())
            return;
        const std::lock_guard lock(mutex);
        steady += std::chrono::duration_cast<SteadyTime::duration>(duration);
        wall += std::chrono::duration_cast<WallTime::duration>(duration);
    }

    void setWallTime(WallTime time)
    {
        const std::lock_guard lock(mutex);
        wall = time;
    }

private:
    mutable std::mutex mutex;
    SteadyTime steady{std::chrono::hours(1)};
    WallTime wall{std::chrono::seconds(1'700'000'000)};
};

} // namespace norvik::testing
