#pragma once

#include "devices/KalvostarDevice.h"
#include "devices/manager/KalvostarDeviceManager.h"
#include "ui/NVComboBox.h"
#include "views/connection/ConnectionInterfaces.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The top bar's device selector. Item 1 is "not connected"; every other item
// stands for one headphones unit of the device manager. Transmitters get no
// item and are only remembered. The connect queue and the auto-connect manager
// hold it weakly through IDeviceSelectionMenu.
class DevicesMenu : public NVComboBox, public IDeviceSelectionMenu
{
public:
    using DeviceMap = norvik::kalvostar::KalvostarDeviceManager::DeviceMap;

    static constexpr int notConnectedItemId = 1;
    static constexpr norvik::ControlTag controlTag = norvik::ControlTag::devicesMenu;

    DevicesMenu();
    ~DevicesMenu() override;

    // Rebuilds the items from the manager's units and keeps the selected unit
    // selected (message thread).
    void updateDevices(norvik::kalvostar::KalvostarDeviceManager& manager);
    // The same from a copy of the manager's map (the copy keeps the units alive meanwhile).
    void updateDevices(const DeviceMap& devices);

    // Item of the unit with this id, or item 1; also called by the connect
    // queue's thread while it holds the message-manager lock.
    void selectDevice(const std::string& id, juce::NotificationType notification) override;
    std::vector<std::weak_ptr<norvik::kalvostar::KalvostarDevice>> getListedDevices() override;

    // Empty for item 1, for an unknown item and for a unit that no longer exists.
    std::string getDeviceIdForItem(int itemId);
    std::vector<std::weak_ptr<norvik::kalvostar::KalvostarDevice>> getTransmitters();

    // Three equal frames stacked: Bluetooth, USB, both.
    void setConnectTypeImage(std::shared_ptr<NVImage> strip);
    // Appends an enabled, unticked item with the icon of the transport (1, 2 or 3; other values: no icon).
    void addDeviceItem(int transport, const juce::String& text, const juce::Image& strip);

    // Drops "Data" (or else "data") from a unit's name and trims it.
    static juce::String cleanDeviceName(const juce::String& name);
    // The part of the strip for the transport; invalid for other values.
    static juce::Image iconForTransport(const juce::Image& strip, int transport);

private:
    juce::Image connectTypeStripAtScale1() const;

    std::map<int, std::weak_ptr<norvik::kalvostar::KalvostarDevice>> itemDevices;
    std::vector<std::weak_ptr<norvik::kalvostar::KalvostarDevice>> transmitters;
    std::shared_ptr<NVImage> connectTypeImage;
    juce::CriticalSection lock;
};
