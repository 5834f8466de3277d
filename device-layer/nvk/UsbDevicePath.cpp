/*
 * Turns a device-interface path into vendor id, product id and serial number, or nothing when a
 * part is missing. The path is narrowed and upper-cased first, so the searches need one spelling
 * only; hexPrefix then reads both ids.
 */
#include "nvk/UsbDevicePath.h"

#include "nvk/AsciiText.h"

#include <cctype>
#include <cstdlib>

namespace NVK
{

namespace
{
// Leading hexadecimal digits of at most four characters, as strtol reads them.
std::optional<uint16_t> hexPrefix(const std::string& text, size_t at)
{
    const std::string digits = text.substr(at, 4);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 16);
    // strtol leaves end at the start when it read no digit, which tells "no number" from a real 0.
    if (end == digits.c_str())
        return std::nullopt;
    return static_cast<uint16_t>(value);
}
} // namespace

std::optional<NorvikDeviceID> parseUsbDevicePath(const std::wstring& widePath)
{
    std::string path = toAsciiText(widePath.c_str(), widePath.size());
    for (auto& c : path)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const auto usb = path.find("USB#");
    if (usb == std::string::npos)
        return std::nullopt;
    const std::string rest = path.substr(usb + 4);

    const auto vid = rest.find("VID_");
    const auto pid = rest.find("PID_");
    if (vid == std::string::npos || pid == std::string::npos)
        return std::nullopt;
    const auto first = rest.find('#');
    const auto last = rest.rfind('#');
    if (first == std::string::npos || first == last)
        return std::nullopt;

    const auto productId = hexPrefix(rest, pid + 4);
    const auto vendorId = hexPrefix(rest, vid + 4);
    if (!productId || !vendorId)
        return std::nullopt;
    // For "VID_1234&PID_000E#AB12#{...}" the marks are at 17 and 22, so 4 characters from 18 give
    // "AB12".
    return NorvikDeviceID{*vendorId, *productId, rest.substr(first + 1, last - first - 1)};
}

} // namespace NVK
