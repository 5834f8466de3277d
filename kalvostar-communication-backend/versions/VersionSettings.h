#pragma once
// Values the version classes need from outside the source code.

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

} // namespace norvik::kalvostar::versions
