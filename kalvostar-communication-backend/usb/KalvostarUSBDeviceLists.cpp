/*
 * Opens the family's units through an enumerator and sorts them into one list per product group,
 * sharing each device object between its group list and the list of all. createEnumerator has to
 * run first; until then refresh empties the lists and returns 0.
 */
#include "usb/KalvostarUSBDeviceLists.h"

#include "nvk/Exceptions.h"
#include "usb/KalvostarDeviceBackendHandler.h"
#include "usb/KalvostarProductIds.h"

namespace norvik::kalvostar
{

void KalvostarUSBDeviceLists::createEnumerator()
{
    enumerator = std::make_unique<NVK::NorvikDeviceEnumerator>(
        std::make_unique<KalvostarDeviceBackendHandler>(productGroups), allProductIds);
}

void KalvostarUSBDeviceLists::clearLists()
{
    group1Devices.clear();
    group2Devices.clear();
    group3Devices.clear();
    allDevices.clear();
}

size_t KalvostarUSBDeviceLists::refresh()
{
    clearLists();
    if (!enumerator)
        return 0;
    try
    {
        std::vector<NVK::NorvikDeviceID> added, removed;
        enumerator->refresh(allDevices, added, removed);
        DeviceList* const groupLists[] = {&group1Devices, &group2Devices, &group3Devices};
        for (const auto& device : allDevices)
        {
            const size_t group = productGroupOf(productGroups, device->getDeviceID());
            if (group < productGroups.size())
                groupLists[group]->push_back(device);
        }
    }
    catch (const NVK::Exceptions::USBBackendException&)
    {
        // The enumerator may have filled allDevices partly before it threw; a failed refresh
        // leaves no list half filled.
        clearLists();
        return 0;
    }
    return group1Devices.size() + group2Devices.size() + group3Devices.size();
}

} // namespace norvik::kalvostar
