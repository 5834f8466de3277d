#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tenvisk
{

// The maker's product ids in the order they are looked for; the first one
// found becomes the exit code.
inline constexpr std::array<std::uint16_t, 8> kProductIds{0x000E, 0x000F, 0x002D, 0x000C,
                                                          0x000D, 0x002E, 0x0010, 0x002F};

// "VID_" + vendor id + "&PID_" + the product id as four upper-case hex digits.
std::wstring searchPattern(std::wstring_view vendorId, std::uint16_t productId);

// `hardwareIds` is a multi-string (strings ended by L'\0'). Only its first
// string is searched, and case-sensitively.
bool hardwareIdMatches(std::wstring_view hardwareIds, std::wstring_view pattern);

} // namespace tenvisk
