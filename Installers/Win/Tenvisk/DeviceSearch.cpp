/*
 * Walks the product ids in search order and scans a fresh device list for each, so the order of
 * the ids decides the result, not the order of the devices.
 */
#include "Tenvisk/DeviceSearch.h"

#include "Tenvisk/HardwareId.h"

namespace tenvisk
{

std::uint16_t findFirstProduct(MediaDeviceList& devices, std::wstring_view vendorId)
{
    for (const std::uint16_t productId : kProductIds)
    {
        const std::wstring pattern = searchPattern(vendorId, productId);
        const auto present = devices.presentDevices();
        if (!present)
            continue;
        for (const MediaDevice& device : *present)
            if (device.hardwareIds && hardwareIdMatches(*device.hardwareIds, pattern))
                return productId;
    }
    return 0;
}

} // namespace tenvisk
