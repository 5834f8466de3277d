#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NVK
{

// A unit's identity. Serial numbers compare case-insensitively over the
// shorter length, so a listing's instance text matches the driver's serial.
struct NorvikDeviceID
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string serialNumber;

    static bool sameSerialNumber(const std::string& a, const std::string& b);

    bool operator==(const NorvikDeviceID& other) const;
    bool operator!=(const NorvikDeviceID& other) const { return !(*this == other); }
};

struct SupportedDeviceId
{
    uint16_t vendorId = 0;
    uint16_t productId = 0; // anyProduct stands for every product of the vendor
};

inline constexpr uint16_t anyProduct = 0xFFFF;

using SupportedDeviceIdList = std::vector<SupportedDeviceId>;

bool idListContains(const SupportedDeviceIdList& list, uint16_t vendorId, uint16_t productId);
SupportedDeviceIdList joinDeviceIdLists(const std::vector<SupportedDeviceIdList>& lists);

} // namespace NVK
