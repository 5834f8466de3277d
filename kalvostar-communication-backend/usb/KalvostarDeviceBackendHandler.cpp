/*
 * Finds the connected units and wraps each in a device object suited to its product group. It also
 * creates the backends those objects talk through and names the driver class to look for.
 */
#include "usb/KalvostarDeviceBackendHandler.h"

#include "nvk/DriverSettings.h"
#include "usb/KalvostarDeviceBackend.h"
#include "usb/KalvostarNorvikDevice.h"

namespace norvik::kalvostar
{

// Only the address is kept, and clones share it, so the groups must outlive the handler and its
// clones.
KalvostarDeviceBackendHandler::KalvostarDeviceBackendHandler(const Groups& groups) : productGroups(&groups) {}

std::list<std::shared_ptr<NVK::NorvikDevice>>
KalvostarDeviceBackendHandler::enumerateDevices(const NVK::SupportedDeviceIdList& supported)
{
    std::list<std::shared_ptr<NVK::NorvikDevice>> devices;
    auto enumerating = createBackend();
    // This backend serves the search alone; each device found gets a new one of its own.
    for (const auto& id : enumerating->enumerate(supported))
    {
        const size_t group = productGroupOf(*productGroups, id);
        // An index past the end means that no group matched, and the whole supported list is used
        // instead.
        const auto& groupIds = group < productGroups->size() ? *(*productGroups)[group] : supported;
        if (group < 2)
            devices.push_back(std::make_shared<KalvostarHeadphonesNorvikDevice>(id, groupIds, createBackend()));
        else
            devices.push_back(std::make_shared<KalvostarNorvikDevice>(id, groupIds, createBackend()));
    }
    return devices;
}

std::list<NVK::NorvikDeviceID>
KalvostarDeviceBackendHandler::listPresentDevices(const NVK::SupportedDeviceIdList& supported)
{
    const auto ids = createBackend()->listDevicePaths(supported);
    return {ids.begin(), ids.end()};
}

std::unique_ptr<NVK::INorvikDeviceBackend> KalvostarDeviceBackendHandler::createBackend()
{
    return std::make_unique<KalvostarDeviceBackend>(*this);
}

std::unique_ptr<NVK::INorvikBackendHandler> KalvostarDeviceBackendHandler::clone() const
{
    return std::make_unique<KalvostarDeviceBackendHandler>(*productGroups);
}

std::vector<std::wstring> KalvostarDeviceBackendHandler::getDriverClsids() const
{
    return {NVK::settings::driverClassId()};
}

} // namespace norvik::kalvostar
