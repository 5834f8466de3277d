/*
 * Fetches the region unlock value and the factory-reset text from the environment and checks their
 * form. A malformed unlock value counts as unset, which callers can detect, while a malformed
 * reset text silently gives way to the fallback.
 */
#include "versions/VersionSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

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

} // namespace

std::optional<std::string> regionUnlockValue()
{
    auto value = environment(regionUnlockSetting);
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // Without the size test an empty setting would pass, since all_of is true for no characters.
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

} // namespace norvik::kalvostar::versions
