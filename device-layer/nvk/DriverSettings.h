#pragma once

// Values that belong to the driver package and the hardware. The defaults are
// placeholders; the environment can override each for a real installation.

#include <cstdint>
#include <string>

namespace NVK::settings
{

// NORVIK_DRIVER_CLSID, a class id in braces.
std::wstring driverClassId();

// NORVIK_USB_VENDOR_ID, hexadecimal.
uint16_t makerVendorId();

} // namespace NVK::settings
