#pragma once

#include "files/NVJSONFileHandler.h"

// Settings.json in the program's folder (NORVIK/HEADPHONES).
juce::File getSettingsFilePath();

// The program's settings: four switches kept in Settings.json and one kept in
// memory only. Used on the message thread only.
class KVPersistanceSettingsHandler : public NVJSONFileHandler
{
public:
    // Reads nothing; the fields start with the values below.
    KVPersistanceSettingsHandler();
    explicit KVPersistanceSettingsHandler(juce::File settingsFile, norvik::Clock& wallClock = norvik::systemClock());

    // A missing or unparsable file leaves the fields as they are; a readable
    // file without a key gives that key's missing-key value.
    juce::Result load() override;
    // Creates the folder when needed and writes the four stored switches.
    juce::Result save() override;

    juce::Result setAutoCheckForUpdates(bool enabled);
    juce::Result setSendUsageData(bool enabled);

    bool tooltipsEnabled = true;
    bool onboardingShown = false;
    bool autoCheckForUpdates = true;
    bool sendUsageData = false;
    // The service panel's "fw update check" switch; never stored.
    bool fwUpdateCheck = true;

private:
    // The file as last loaded sound or saved: a save over it does not read it again.
    KnownSound knownSound;
};
