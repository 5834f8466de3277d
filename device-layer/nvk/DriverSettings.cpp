/*
 * Supplies the driver class id and the USB vendor id, reading the environment on each call and
 * using a compiled-in default when a variable is unset or empty.
 */
#include "nvk/DriverSettings.h"

#include <cstdlib>
#include <string_view>

namespace NVK::settings
{

namespace
{
constexpr std::wstring_view placeholderClassId = NORVIK_DRIVER_CLASS_ID_DEFAULT;
constexpr uint16_t placeholderVendorId = NORVIK_USB_VENDOR_ID_DEFAULT;
} // namespace

std::wstring driverClassId()
{
    if (const char* value = std::getenv("NORVIK_DRIVER_CLSID"); value != nullptr && *value != '\0')
    {
        std::wstring wide;
        for (const char* p = value; *p != '\0'; ++p)
            wide.push_back(static_cast<unsigned char>(*p));
        return wide;
    }
    return std::wstring(placeholderClassId);
}

uint16_t makerVendorId()
{
    if (const char* value = std::getenv("NORVIK_USB_VENDOR_ID"); value != nullptr && *value != '\0')
    {
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(value, &end, 16);
        // The whole text must be a number of at most 16 bits: "1A2B" gives 0x1A2B, while "12G" and
        // "10000" fall back to the default.
        if (end != value && *end == '\0' && parsed <= 0xFFFF)
            return static_cast<uint16_t>(parsed);
    }
    return placeholderVendorId;
}

} // namespace NVK::settings
