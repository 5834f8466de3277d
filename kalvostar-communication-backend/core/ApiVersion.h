#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace norvik::kalvostar
{

// Firmware API version; tables and version classes are registered under it.
struct ApiVersion
{
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t patch = 0;

    // Numeric order: major, then minor, then patch (1.1.11 sorts above 1.1.6).
    friend constexpr auto operator<=>(const ApiVersion&, const ApiVersion&) = default;

    std::string toString() const
    {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    }
};

} // namespace norvik::kalvostar
