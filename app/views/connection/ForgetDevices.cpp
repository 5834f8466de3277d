/*
 * Clears the last-connected mark on the managed units first, then in the store if there is one; a
 * failed clearAll is only logged, so the caller is not told.
 */
#include "views/connection/ForgetDevices.h"

void forgetDeviceConnections(const std::vector<std::shared_ptr<norvik::kalvostar::KalvostarDevice>>& devices,
                             KnownDevicesStore* store, bool all)
{
    for (const auto& device : devices)
        if (device != nullptr)
            device->clearLastConnected();

    if (store == nullptr)
        return;
    if (all)
    {
        const auto result = store->clearAll();
        if (result.failed())
            juce::Logger::writeToLog("forget all devices: " + result.getErrorMessage());
    }
    else
    {
        store->resetLastConnected();
    }
}
