#pragma once

#include "devices/KalvostarDevice.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

// What the connection control uses of the top bar's devices menu. The menu is
// a component; the connection control holds it through this interface so it
// links no GUI module and its tests need no window.
class IDeviceSelectionMenu
{
public:
    virtual ~IDeviceSelectionMenu() = default;

    // Selects the item of the unit with this id, or the "not connected" item
    // when no listed unit has it. With juce::sendNotificationAsync a changed
    // selection reaches the main view as a user's choice would.
    virtual void selectDevice(const std::string& id, juce::NotificationType notification) = 0;
    // The units the menu lists, in item order.
    virtual std::vector<std::weak_ptr<norvik::kalvostar::KalvostarDevice>> getListedDevices() = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(IDeviceSelectionMenu)
};

// What the connection control uses of the device manager.
class IDeviceManagerAccess
{
public:
    virtual ~IDeviceManagerAccess() = default;

    // The managed unit with this id (its BLE address text), looked up under
    // the manager's lock; null when there is none.
    virtual std::shared_ptr<norvik::kalvostar::KalvostarDevice> findDevice(const std::string& id) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(IDeviceManagerAccess)
};
