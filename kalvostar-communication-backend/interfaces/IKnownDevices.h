#pragma once

#include "interfaces/KnownDeviceRecord.h"

#include <juce_core/juce_core.h>

#include <string>

namespace norvik::kalvostar
{

// The known-devices store as the devices use it; the program's store
// (files/KnownDevicesStore.h) implements it. Every call holds the store's
// re-entrant lock, which a caller may also hold around a sequence of calls.
class IKnownDevices
{
public:
    virtual ~IKnownDevices() = default;

    // Merges the stored records into memory.
    virtual juce::Result load() = 0;
    // Writes all records.
    virtual juce::Result save() = 0;
    // First record with the probe's mac_bt_uuid (when that is not empty), else
    // with its win_bt_mac_addr, else the default record.
    virtual KnownDeviceRecord findDevice(const KnownDeviceRecord& probe) const = 0;
    // Records a unit found or seen again; does not save.
    virtual void updateDevice(KnownDeviceRecord record) = 0;
    // exclusive: the unit becomes the only auto-connect unit; otherwise its
    // auto_connect is cleared. Saves in both cases.
    virtual void setAutoConnect(const std::string& id, bool exclusive) = 0;
    // Forgets every record and removes the stored file.
    virtual juce::Result clearAll() = 0;
    // Clears every last_connected and saves.
    virtual void resetLastConnected() = 0;
    virtual const juce::CriticalSection& getLock() const noexcept = 0;
};

} // namespace norvik::kalvostar
