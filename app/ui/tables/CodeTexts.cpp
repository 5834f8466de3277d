/*
 * Turns device layer numbers into fixed texts, by table position for result codes and by switch
 * for device types and regions. Each function has a fallback text, so no input fails.
 */
#include "ui/tables/CodeTexts.h"

#include <array>

namespace
{
// Misspellings included: these are the texts users and logs already know.
constexpr std::array<const char*, 30> resultTexts = {
    "OK",
    "FAIL",
    "Bluetooth not enabled",
    "No bluetooth adapter found",
    "Bluetooth not enabled or no adapter found",
    "This device is not BLE",
    "Bluetooth device is not connectableBLE",
    "Bluetooth device is not connected",
    "Bluetooth device error while (dis)connecting",
    "Bluetooth peripheral communication error (dis/connect, read/write)",
    "Bluetooth read/write lock failed",
    "Failed to open USB device",
    "Failed to read USB device info",
    "Device is in DFU mode but the device manager does not allow it",
    "USB device is not opened",
    "USB device Thesycon driver error",
    "Unknown USB error",
    "USB error in reading a value",
    "USB error read timeout",
    "USB error in writing a value",
    "USB error writing timeout",
    "USB error in writing a value binary",
    "USB error during communication with Gap9 (13)",
    "USB read/write lock failed",
    "USB read/write payload was malformed",
    "Tick is not allowed now",
    "dev mtx locked",
    "Firmware update required",
    "Some error occured in reading initial device state",
    "Functionality not implemented",
};
} // namespace

// The code is the position in the table, so a text inserted in the middle would shift the meaning
// of those after it. The returned pointer refers to a string literal and stays valid.
const char* resultCodeText(int code)
{
    // The cast turns -1 into a huge index, so one comparison rejects negative and too large codes
    // alike: 29 gives the last text, 30 gives "Unknown".
    const auto index = static_cast<unsigned int>(code);
    return index < resultTexts.size() ? resultTexts[index] : "Unknown";
}

std::string deviceTypeName(int type)
{
    switch (type)
    {
    case 0:
        return "NVH";
    case 1:
        return "NVR";
    case 2:
        return "NV TX";
    default:
        return "Unknown";
    }
}

// Region 0 has no case of its own and shares the fallback with unlisted numbers.
std::string uwbRegionName(int region)
{
    switch (region)
    {
    case 1:
        return "EU";
    case 2:
        return "NA";
    case 3:
        return "JPN/KR";
    case 4:
        return "CN";
    case 5:
        return "AUS";
    default:
        return "Default";
    }
}
