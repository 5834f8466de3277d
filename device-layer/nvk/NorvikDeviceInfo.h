/*
 * Plain data passed between back ends and device objects: what was read from a unit, and the
 * firmware image to send to one.
 */
#pragma once

#include "nvk/NorvikDeviceID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NVK
{

struct VersionNumber
{
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t patch = 0;

    // Equality only; NorvikDevice::isOlderThan does the ordering.
    bool operator==(const VersionNumber&) const = default;
};

struct NorvikDeviceInfo
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    VersionNumber releaseVersion;
    VersionNumber firmwareVersion;
    // A first value from readDeviceInfo, which NorvikDevice::open may replace.
    uint32_t messageApiVersion = 0;
    bool inDfuMode = false;
};

struct NorvikDeviceFWHolder
{
    std::vector<uint8_t> image;
};

} // namespace NVK
