#pragma once

// The maker's GATT service and its three characteristics. All four UUIDs share
// the maker's UUID base (first group and last three groups) and differ in the
// second group. The base belongs to the hardware: the default is a
// placeholder, NORVIK_GATT_UUID_BASE (any UUID text in that base; its second
// group is ignored) overrides it. Header only, so the simulated units can
// serve the same service.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace norvik::kalvostar::gatt
{

inline constexpr std::string_view placeholderUuidBase = "0000feed-0000-4000-8000-00000000b1e0";

inline constexpr uint16_t serviceField = 0x86b0;
inline constexpr uint16_t requestField = 0x86b3;
inline constexpr uint16_t valueField = 0x86b5;
inline constexpr uint16_t notifyField = 0x86b7;

// A UUID text of 36 characters, hexadecimal digits in groups 8-4-4-4-12.
inline bool isUuidText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0)
            return false;
    }
    return true;
}

inline std::string uuidBase()
{
    const char* value = std::getenv("NORVIK_GATT_UUID_BASE");
    std::string base = value != nullptr && isUuidText(value) ? value : std::string(placeholderUuidBase);
    for (auto& c : base)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base;
}

// The base with `field` as its second group, lower case.
inline std::string uuidFor(uint16_t field)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string uuid = uuidBase();
    for (int i = 0; i < 4; ++i)
        uuid[9 + static_cast<std::size_t>(i)] = hex[(field >> (12 - 4 * i)) & 0xF];
    return uuid;
}

inline std::string serviceUuid() { return uuidFor(serviceField); }
inline std::string requestCharacteristicUuid() { return uuidFor(requestField); }
inline std::string valueCharacteristicUuid() { return uuidFor(valueField); }
inline std::string notifyCharacteristicUuid() { return uuidFor(notifyField); }

} // namespace norvik::kalvostar::gatt
