/*
 * Builds the vendor-and-product text to look for and tests a device's id list for it.
 */
#include "Tenvisk/HardwareId.h"

#include <cwchar>

namespace tenvisk
{

std::wstring searchPattern(std::wstring_view vendorId, std::uint16_t productId)
{
    wchar_t digits[8]{};
    std::swprintf(digits, std::size(digits), L"%04X", static_cast<unsigned>(productId));
    std::wstring pattern = L"VID_";
    pattern += vendorId;
    pattern += L"&PID_";
    pattern += digits;
    return pattern;
}

bool hardwareIdMatches(std::wstring_view hardwareIds, std::wstring_view pattern)
{
    // Without a terminator find gives npos, and substr then takes the whole view.
    const std::wstring_view first = hardwareIds.substr(0, hardwareIds.find(L'\0'));
    return first.find(pattern) != std::wstring_view::npos;
}

} // namespace tenvisk
