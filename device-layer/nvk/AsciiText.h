#pragma once

#include <cstddef>
#include <string>

namespace NVK
{

inline constexpr size_t maxAsciiTextUnits = 129;

// Narrows UTF-16 or wide text: units up to the first 0, at most count and at
// most 129 of them; 1..127 stay, anything else becomes '?'.
template <typename Unit>
std::string toAsciiText(const Unit* units, size_t count)
{
    std::string text;
    const size_t limit = count < maxAsciiTextUnits ? count : maxAsciiTextUnits;
    for (size_t i = 0; i < limit && units[i] != 0; ++i)
    {
        const auto u = static_cast<unsigned long>(units[i]);
        text.push_back(u >= 1 && u <= 127 ? static_cast<char>(u) : '?');
    }
    return text;
}

} // namespace NVK
