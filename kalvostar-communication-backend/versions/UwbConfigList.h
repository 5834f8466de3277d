#pragma once
// The "uwb_config" list text of both units, such as [3,9,5,1,30], and the
// settings page's reading of its fifth number.

#include <cstdint>
#include <optional>
#include <string>

namespace norvik::kalvostar
{

struct UwbConfigValues
{
    uint8_t value0 = 0;
    uint8_t value1 = 0;
    uint8_t value2 = 0;
    uint8_t value3 = 0;
    // Absent when the list has only four numbers.
    std::optional<uint8_t> value4;

    bool operator==(const UwbConfigValues&) const = default;
    // All zero, no fifth: also what a text without a usable list gives.
    bool isEmpty() const { return *this == UwbConfigValues{}; }
};

// The numbers of the first bracketed list, each kept to its low eight bits.
// A text without a list of at least four numbers, or with a piece that is no
// number or lies outside the int range, gives the all-zero value; never throws.
UwbConfigValues parseUwbConfigList(const std::string& text);

// As parseUwbConfigList, but only when every number kept lies in 0 to 255;
// for lists that are written back to a unit, which must never get a wrapped one.
std::optional<UwbConfigValues> parseUwbConfigListExact(const std::string& text);

// "[" value0 "," ... value3 ["," value4] "]", no blanks.
std::string formatUwbConfigList(const UwbConfigValues& values);

// Sets switchOn for the "several headphones in one room" switch from the
// unit's region, the "uwb_region" value and the list's fifth number (0 when
// absent); leaves it unchanged for every other combination.
void uwbConfigSwitchState(int region, int regionValue, int fifth, bool& switchOn);

} // namespace norvik::kalvostar
