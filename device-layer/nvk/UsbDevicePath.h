#pragma once

#include "nvk/NorvikDeviceID.h"

#include <optional>
#include <string>

namespace NVK {

// USB device-interface path, "...USB#VID_vvvv&PID_pppp#instance#{class}", to
// the unit's identity; the instance text (upper case) is the serial number.
std::optional<NorvikDeviceID> parseUsbDevicePath(const std::wstring& path);

// The device-interface class of USB devices, part of every such path.
inline constexpr const wchar_t* usbDeviceInterfaceClass = L"{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

// The path a hot-plug source hands on for a unit.
std::wstring makeUsbDevicePath(uint16_t vendorId, uint16_t productId, const std::string& instance);

} // namespace NVK
