#include "versions/VersionSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

namespace norvik::kalvostar::versions
{
namespace
{

std::optional<std::string> environment(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

Timing systemTiming()
{
    return {[] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
            },
            [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }};
}

Timing& currentTiming()
{
    static Timing current = systemTiming();
    return current;
}

} // namespace

std::optional<std::string> regionUnlockValue()
{
    auto value = environment(regionUnlockSetting);
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!value || value->size() != 6 || !std::all_of(value->begin(), value->end(), isDigit))
        return std::nullopt;
    return value;
}

std::string factoryResetConfirmation()
{
    const auto value = environment(factoryResetSetting);
    // An artificial placeholder; the units' real text comes from the setting.
    return value && value->size() == 6 ? *value : std::string("FRESET");
}

const Timing& timing() { return currentTiming(); }

ScopedTiming::ScopedTiming(Timing replacement) : previous(currentTiming()) { currentTiming() = std::move(replacement); }

ScopedTiming::~ScopedTiming() { currentTiming() = std::move(previous); }

} // namespace norvik::kalvostar::versions
