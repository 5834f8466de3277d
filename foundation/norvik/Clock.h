#pragma once

#include <chrono>

namespace norvik
{

// Time and waiting for the whole program. Code that waits or stamps times takes
// a Clock& (the real one by default) so tests can run hours of schedule in
// microseconds with a manual clock.
class Clock
{
public:
    using SteadyTime = std::chrono::steady_clock::time_point;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // Monotonic time, for time-outs and intervals.
    virtual SteadyTime now() const = 0;
    // Calendar time, for time stamps, file names and daily schedules.
    virtual WallTime wallNow() const = 0;
    // Blocks the calling thread for `duration` (a manual clock advances instead).
    virtual void sleepFor(std::chrono::nanoseconds duration) = 0;

    std::chrono::milliseconds millisecondsSince(SteadyTime start) const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start);
    }
};

// The process's real clock.
Clock& systemClock();

} // namespace norvik
