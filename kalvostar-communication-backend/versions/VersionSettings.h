#pragma once
// Values the version classes need from outside the source code, and their
// clock and sleep, which tests replace.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace norvik::kalvostar::versions
{

// Environment settings read at each use.
// The region unlock value: six decimal digits. A secret: never logged or shown.
inline constexpr const char* regionUnlockSetting = "NORVIK_UWB_REGION_UNLOCK";
// The factory-reset confirmation text: six characters.
inline constexpr const char* factoryResetSetting = "NORVIK_FACTORY_RESET_CONFIRMATION";

// The unlock value, or none when it is not set or is not six decimal digits.
std::optional<std::string> regionUnlockValue();
// The confirmation text: the setting when it holds six characters, else a placeholder.
std::string factoryResetConfirmation();

// Monotonic time and sleeping, for the waits of the connection steps.
struct Timing
{
    std::function<std::chrono::milliseconds()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// The steady clock and a thread sleep unless a test put others in place.
const Timing& timing();

// Puts a test's clock and sleep in place for its lifetime.
class ScopedTiming
{
public:
    explicit ScopedTiming(Timing replacement);
    ~ScopedTiming();
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    Timing previous;
};

} // namespace norvik::kalvostar::versions
