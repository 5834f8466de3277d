#pragma once

#include "norvik/Clock.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace norvik::testing
{

// A clock that moves only when told to or when someone sleeps on it: sleeping
// advances the time at once, so schedules run in microseconds. It keeps every
// duration slept, and a test can add what a sleep does besides (hold the
// sleeping thread, or pause it for real so a polling worker does not spin).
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

    using SleepHook = std::function<void(std::chrono::nanoseconds)>;

    void sleepFor(std::chrono::nanoseconds duration) override
    {
        advance(duration);
        SleepHook hook;
        {
            const std::lock_guard lock(mutex);
            slept.push_back(duration);
            hook = onSleep;
        }
        if (hook)
            hook(duration);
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

    // Runs on the sleeping thread after each sleep moved the time.
    void setSleepHook(SleepHook hook)
    {
        const std::lock_guard lock(mutex);
        onSleep = std::move(hook);
    }

    // Every duration slept so far, in order.
    std::vector<std::chrono::nanoseconds> sleeps() const
    {
        const std::lock_guard lock(mutex);
        return slept;
    }
    std::size_t sleepCount() const
    {
        const std::lock_guard lock(mutex);
        return slept.size();
    }

private:
    mutable std::mutex mutex;
    SteadyTime steady{std::chrono::hours(1)};
    WallTime wall{std::chrono::seconds(1'700'000'000)};
    std::vector<std::chrono::nanoseconds> slept;
    SleepHook onSleep;
};

} // namespace norvik::testing
