#pragma once

#include "nvk/NorvikDeviceEnumerator.h"

#include <list>
#include <memory>

namespace norvik::kalvostar
{

// The family's units present, opened and sorted into the three product groups.
class KalvostarUSBDeviceLists
{
public:
    using DeviceList = std::list<std::shared_ptr<NVK::NorvikDevice>>;

    void createEnumerator();
    // Makes new device objects for every unit present; the number sorted.
    size_t refresh();
    DeviceList getAllDevices() const { return allDevices; }

    const DeviceList& getGroup1Devices() const { return group1Devices; }
    const DeviceList& getGroup2Devices() const { return group2Devices; }
    const DeviceList& getGroup3Devices() const { return group3Devices; }

private:
    void clearLists();

    std::unique_ptr<NVK::NorvikDeviceEnumerator> enumerator;
    DeviceList group1Devices, group2Devices, group3Devices, allDevices;
};

} // namespace norvik::kalvostar
