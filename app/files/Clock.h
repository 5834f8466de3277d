#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace norvik::files
{
// Current time for time stamps and log file names; tests replace it.
juce::Time now();

// Replaces the clock while it lives, so tests can fix times and names.
class ScopedClockOverride
{
public:
    explicit ScopedClockOverride(std::function<juce::Time()> clock);
    ~ScopedClockOverride();

    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;
};
} // namespace norvik::files
