#pragma once

#include "files/NVJSONFileHandler.h"
#include "interfaces/DeviceRecords.h"
#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

// One firmware update that was started on a unit.
struct FWUpdateProcessRecord
{
    // The unit's key: its BLE address text.
    juce::String id;
    // 0 NVH, 1 NVR, 2 NV TX, 3 unknown.
    int deviceType = 3;
    norvik::kalvostar::DeviceVersionRecord oldVersion;
    norvik::kalvostar::DeviceVersionRecord newVersion;
    // Milliseconds since 1970 when the record was stored.
    juce::int64 timestamp = 0;
};

// FWUpdateProcess.json in the program's folder (NORVIK/HEADPHONES).
juce::File getFWUpdateProcessFilePath();

// The firmware updates started on units, kept in FWUpdateProcess.json until
// the unit comes back with the new version. The update dialog uses it on the
// message thread while the main view asks it from a unit's connect thread, so
// every operation holds the store's lock.
class FWUpdateProcessStore
{
public:
    explicit FWUpdateProcessStore(juce::File processFile = getFWUpdateProcessFilePath(),
                                  norvik::Clock& wallClock = norvik::systemClock());
    FWUpdateProcessStore(const FWUpdateProcessStore& other);
    FWUpdateProcessStore& operator=(const FWUpdateProcessStore&) = delete;

    // Replaces the records with the file's; a missing or unparsable file
    // leaves them as they are.
    juce::Result load();
    // Writes the records; a file that could not be read back in full (not
    // JSON, another shape, unknown members, ids twice) is kept aside first.
    juce::Result save();

    // Stamps the record and stores it under its id (an empty id is not
    // stored); saves either way.
    void addProcess(FWUpdateProcessRecord record);
    // Erases and saves when a record of that id exists; else does nothing.
    void removeProcess(const juce::String& id);
    // Reloads the file; true when the unit has no record, or when its record's
    // new version matches the unit's API version and firmware release (the
    // record is then removed); false while the unit runs another version.
    bool checkUpdateFinished(const norvik::kalvostar::DeviceInfoRecord& unit);

    std::map<juce::String, FWUpdateProcessRecord> getProcesses() const;
    const juce::File& getFile() const noexcept { return file; }

private:
    const juce::File file;
    norvik::Clock& clock;
    mutable std::recursive_mutex lock;
    std::map<juce::String, FWUpdateProcessRecord> processes;
    // The file as last loaded sound or saved: a save over it does not read it again.
    NVJSONFileHandler::KnownSound knownSound;
};
