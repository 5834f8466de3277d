/*
 * Gives the system time or that of a replacement clock, held in a mutex-guarded global.
 */
#include "files/Clock.h"

#include <mutex>

namespace norvik::files
{
namespace
{
std::mutex clockMutex;
std::function<juce::Time()> clockOverride;
} // namespace

juce::Time now()
{
    {
        std::lock_guard<std::mutex> guard(clockMutex);
        // Runs with the mutex held, so a replacement must not call now() itself.
        if (clockOverride)
            return clockOverride();
    }
    return juce::Time::getCurrentTime();
}

ScopedClockOverride::ScopedClockOverride(std::function<juce::Time()> clock)
{
    std::lock_guard<std::mutex> guard(clockMutex);
    clockOverride = std::move(clock);
}

ScopedClockOverride::~ScopedClockOverride()
{
    std::lock_guard<std::mutex> guard(clockMutex);
    // Clears the clock and does not bring back an earlier override.
    clockOverride = nullptr;
}
} // namespace norvik::files
