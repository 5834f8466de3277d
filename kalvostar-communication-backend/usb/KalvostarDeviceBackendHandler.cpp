#include "usb/KalvostarDeviceBackendHandler.h"

#include "nvk/DriverSettings.h"
#include "usb/KalvostarDeviceBackend.h"
#include "usb/KalvostarNorvikDevice.h"

namespace norvik::kalvostar {

KalvostarDeviceBackendHandler::KalvostarDeviceBackendHandler(const Groups& groups) : productGroups(&groups) {}

std::list<std::shared_ptr<NVK::NorvikDevice>>
KalvostarDeviceBackendHandler::enumerateDevices(const NVK::SupportedDeviceIdList& supported)
{
    std::list<std::shared_ptr<NVK::NorvikDevice>> devices;
    auto enumerating = createBackend();
    for (const auto& id : enumerating->enumerate(supported))
    {
        size_t group = groupCount;
        for (size_t g = 0; g < groupCount; ++g)
            if (NVK::idListContains(*(*productGroups)[g], id.vendorId, id.productId))
            {
                group = g;
                break;
            }
        if (group == 0 || group == 1)
            devices.push_back(
                std::make_shared<KalvostarHeadphonesNorvikDevice>(id, *(*productGroups)[group], createBackend()));
        else if (group == 2)
            devices.push_back(std::make_shared<KalvostarNorvikDevice>(id, *(*productGroups)[group], createBackend()));
        else
            devices.push_back(std::make_shared<KalvostarNorvikDevice>(id, supported, createBackend()));
    }
    return devices;
}

std::list<NVK::NorvikDeviceID> KalvostarDeviceBackendHandler::listPresentDevices(const NVK::SupportedDeviceIdList& supported)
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
