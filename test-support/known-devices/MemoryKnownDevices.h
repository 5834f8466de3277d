/*
 * Holds device records in a map keyed by win_bt_mac_addr, and a second map with the state at the
 * last save. updateDevice changes only the first, so its result is not in getSaved until a save
 * runs; setAutoConnect and resetLastConnected save on their own. One lock guards both maps, and
 * since juce::CriticalSection is re-entrant, methods can call save, and callers can hold getLock,
 * without blocking themselves.
 */
#pragma once

#include "interfaces/IKnownDevices.h"
#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <map>

namespace norvik::testing
{

// The known-devices store in memory, with the program store's rules for
// finding, updating and auto-connect; save() keeps a copy the tests read as
// "what was written".
class MemoryKnownDevices final : public norvik::kalvostar::IKnownDevices
{
public:
    using Records = std::map<juce::String, KnownDeviceRecord>;

    // Kept by reference: the clock must outlive this object.
    explicit MemoryKnownDevices(norvik::Clock& wallClock = norvik::systemClock()) : clock(wallClock) {}

    juce::Result load() override { return juce::Result::ok(); }

    juce::Result save() override
    {
        const juce::ScopedLock sl(lock);
        saved = devices;
        hasSaved = true;
        return juce::Result::ok();
    }

    // The mac_bt_uuid has precedence, and win_bt_mac_addr is tried when the probe has none or none
    // matches. A probe with neither gets a default record, since updateDevice stores no record
    // with an empty address.
    KnownDeviceRecord findDevice(const KnownDeviceRecord& probe) const override
    {
        const juce::ScopedLock sl(lock);
        if (probe.mac_bt_uuid.isNotEmpty())
            for (const auto& [key, record] : devices)
                if (record.mac_bt_uuid == probe.mac_bt_uuid)
                    return record;
        for (const auto& [key, record] : devices)
            if (record.win_bt_mac_addr == probe.win_bt_mac_addr)
                return record;
        return {};
    }

    void updateDevice(KnownDeviceRecord record) override
    {
        const juce::ScopedLock sl(lock);
        if (record.win_bt_mac_addr.isEmpty())
            return;
        // For a known device the stored auto_connect wins over the incoming one; a new device
        // keeps what it came with.
        if (const auto stored = devices.find(record.win_bt_mac_addr); stored != devices.end())
            record.auto_connect = stored->second.auto_connect;
        record.last_seen =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
        // Copied before the record is moved from.
        const auto key = record.win_bt_mac_addr;
        devices.insert_or_assign(key, std::move(record));
    }

    // With exclusive, this device is turned on and all others off; without it, this one is turned
    // off and the others stay. An unknown or empty id changes no record but still saves.
    void setAutoConnect(const std::string& id, bool exclusive) override
    {
        const juce::ScopedLock sl(lock);
        const juce::String key(id);
        if (const auto found = devices.find(key); key.isNotEmpty() && found != devices.end())
        {
            if (exclusive)
                for (auto& [k, record] : devices)
                    record.auto_connect = k == key;
            else
                found->second.auto_connect = false;
        }
        save();
    }

    juce::Result clearAll() override
    {
        const juce::ScopedLock sl(lock);
        devices.clear();
        saved.clear();
        hasSaved = false;
        return juce::Result::ok();
    }

    void resetLastConnected() override
    {
        const juce::ScopedLock sl(lock);
        for (auto& [key, record] : devices)
            record.last_connected = 0;
        save();
    }

    const juce::CriticalSection& getLock() const noexcept override { return lock; }

    Records getDevices() const
    {
        const juce::ScopedLock sl(lock);
        return devices;
    }
    // What the last save wrote; empty after clearAll.
    Records getSaved() const
    {
        const juce::ScopedLock sl(lock);
        return saved;
    }
    // False until a save, and again after clearAll (the file is gone).
    bool isSaved() const
    {
        const juce::ScopedLock sl(lock);
        return hasSaved;
    }

private:
    norvik::Clock& clock;
    juce::CriticalSection lock;
    Records devices;
    Records saved;
    bool hasSaved = false;
};

} // namespace norvik::testing
