#pragma once

#include "files/NVJSONFileHandler.h"
#include "interfaces/IKnownDevices.h"
#include "interfaces/KnownDeviceRecord.h"
#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>

// KnownDevices.json in the program's folder (NORVIK/HEADPHONES).
juce::File getKnownDevicesFilePath();

// The units the program has met, keyed by win_bt_mac_addr and kept in
// KnownDevices.json. Every operation holds the store's re-entrant lock, which
// a caller may also hold around a sequence of calls.
class KnownDevicesStore : public norvik::kalvostar::IKnownDevices
{
public:
    // clock stamps last_seen and the names of files kept aside.
    explicit KnownDevicesStore(juce::File knownDevicesFile = getKnownDevicesFilePath(),
                               norvik::Clock& wallClock = norvik::systemClock());
    ~KnownDevicesStore() override;

    KnownDevicesStore(const KnownDevicesStore&) = delete;
    KnownDevicesStore& operator=(const KnownDevicesStore&) = delete;

    // The process-wide store, created on first use; null once deleteInstance
    // has run (it is made at most once per run).
    static KnownDevicesStore* getInstance();
    static void deleteInstance();

    // Merges the file's records into the store; never removes a record, and
    // keeps records changed in memory since the last successful save.
    juce::Result load() override;
    // Writes all records to the file.
    juce::Result save() override;

    // First record with the probe's mac_bt_uuid (when that is not empty), else
    // with its win_bt_mac_addr, else the default record.
    KnownDeviceRecord findDevice(const KnownDeviceRecord& probe) const override;
    // Records a unit found or seen again (keeping a stored auto_connect);
    // an empty win_bt_mac_addr is ignored. Does not save.
    void updateDevice(KnownDeviceRecord record) override;
    // The headphones record connected most recently, else the default record.
    KnownDeviceRecord getMostRecentRecord() const;
    // exclusive: the unit becomes the only auto-connect unit; otherwise its
    // auto_connect is cleared. Saves in both cases.
    void setAutoConnect(const std::string& id, bool exclusive) override;
    // Reloads the file, then tells the unit's auto_connect.
    bool isAutoConnect(const std::string& id);
    // Forgets every record and deletes the file (or moves it to the recycle
    // bin). Only a file is ever removed: anything else in its place stays,
    // and the result says so.
    juce::Result clearAll() override;
    // Reloads the file, clears every last_connected and saves.
    void resetLastConnected() override;

    std::map<juce::String, KnownDeviceRecord> getDevices() const;
    const juce::CriticalSection& getLock() const noexcept override { return lock; }
    const juce::File& getFile() const noexcept { return file; }

private:
    std::map<juce::String, KnownDeviceRecord>::iterator findEntry(const std::string& id);

    const juce::File file;
    norvik::Clock& clock;
    juce::CriticalSection lock;
    std::map<juce::String, KnownDeviceRecord> devices;
    // Keys whose records changed since the last successful save; a reload
    // must not put the file's older values over them.
    std::set<juce::String> unsavedKeys;
    // The file as last loaded sound or saved: a save over it does not read it again.
    NVJSONFileHandler::KnownSound knownSound;
};
