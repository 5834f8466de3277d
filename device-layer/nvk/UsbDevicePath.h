#pragma once

#include "nvk/NorvikDeviceID.h"

#include <cstdint>
#include <optional>
#include <string>

namespace NVK
{

// USB device-interface path, "...USB#VID_vvvv&PID_pppp#instance#{class}", to
// the unit's identity; the instance text (upper case) is the serial number.
std::optional<NorvikDeviceID> parseUsbDevicePath(const std::wstring& path);

// The device-interface class of USB devices, part of every such path.
inline constexpr const wchar_t* usbDeviceInterfaceClass = L"{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

// The path a hot-plug source hands on for a unit. Inline, so the simulated
// driver library makes the same paths without linking the device layer.
inline std::wstring makeUsbDevicePath(uint16_t vendorId, uint16_t productId, const std::string& instance)
{
    const auto hex4 = [](uint16_t v)
    {
        constexpr wchar_t digits[] = L"0123456789ABCDEF";
        std::wstring text;
        for (int shift = 12; shift >= 0; shift -= 4)
            text.push_back(digits[(v >> shift) & 0xF]);
        return text;
    };
    return L"\\\\?\\USB#VID_" + hex4(vendorId) + L"&PID_" + hex4(productId) + L"#" +
           std::wstring(instance.begin(), instance.end()) + L"#" + usbDeviceInterfaceClass;
}

} // namespace NVK
