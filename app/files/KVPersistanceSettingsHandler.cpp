/*
 * Loads and saves four on/off settings as members of one JSON object. load reads the file through
 * the base class and fills the fields by key; save builds a new object from the fields and writes
 * it. Both pass the same soundness check and the same knownSound. The two setters change their
 * field and save at once, while the other two stored fields reach the file with the next save.
 */
#include "files/KVPersistanceSettingsHandler.h"

#include "files/Platform.h"

namespace
{
const juce::Identifier tooltipsEnabledKey("tooltips_enabled");
const juce::Identifier onboardingShownKey("onboarding_shown");
const juce::Identifier autoCheckForUpdatesKey("auto_check_for_updates");
const juce::Identifier sendUsageDataKey("send_usagedata");

bool readSwitch(const juce::var& root, const juce::Identifier& key, bool missingValue)
{
    const auto* object = root.getDynamicObject();
    if (object == nullptr || !object->hasProperty(key))
        return missingValue;
    // A present value is converted whatever its type, so a stored 1 reads as true.
    return static_cast<bool>(object->getProperty(key));
}

bool isBool(const juce::var& value) { return value.isBool(); }

// Must stay below the keys: objects at namespace scope are initialised in the order they stand in.
const NVJSONFileHandler::MemberRule settingsMembers[] = {
    {tooltipsEnabledKey, isBool},
    {onboardingShownKey, isBool},
    {autoCheckForUpdatesKey, isBool},
    {sendUsageDataKey, isBool},
};

// A settings file is read back in full only when it holds nothing but the
// four switches as true or false.
bool isSoundSettingsFile(const juce::var& root)
{
    return NVJSONFileHandler::hasOnlyKnownMembers(root, settingsMembers);
}
} // namespace

juce::File getSettingsFilePath() { return norvik::files::getProgramFolder().getChildFile("Settings.json"); }

KVPersistanceSettingsHandler::KVPersistanceSettingsHandler() : KVPersistanceSettingsHandler(getSettingsFilePath()) {}

KVPersistanceSettingsHandler::KVPersistanceSettingsHandler(juce::File settingsFile, norvik::Clock& wallClock)
    : NVJSONFileHandler(std::move(settingsFile), wallClock)
{
}

juce::Result KVPersistanceSettingsHandler::load()
{
    juce::var json;
    const auto result = readJsonFile(file, json, isSoundSettingsFile, knownSound);
    if (result.failed())
        return result;

    tooltipsEnabled = readSwitch(json, tooltipsEnabledKey, true);
    onboardingShown = readSwitch(json, onboardingShownKey, false);
    // A readable file without this key turns the switch off, although the field starts as true.
    autoCheckForUpdates = readSwitch(json, autoCheckForUpdatesKey, false);
    sendUsageData = readSwitch(json, sendUsageDataKey, false);
    return juce::Result::ok();
}

juce::Result KVPersistanceSettingsHandler::save()
{
    // The var made from this pointer below shares ownership by reference count, so there is no
    // delete here.
    auto* object = new juce::DynamicObject();
    object->setProperty(autoCheckForUpdatesKey, autoCheckForUpdates);
    object->setProperty(onboardingShownKey, onboardingShown);
    object->setProperty(sendUsageDataKey, sendUsageData);
    object->setProperty(tooltipsEnabledKey, tooltipsEnabled);

    return writeJsonFileCreatingFolder(file, juce::var(object), isSoundSettingsFile, clock, &knownSound);
}

juce::Result KVPersistanceSettingsHandler::setAutoCheckForUpdates(bool enabled)
{
    // The field keeps the new value even when the save fails; the returned result is the only sign
    // of it.
    autoCheckForUpdates = enabled;
    return save();
}

juce::Result KVPersistanceSettingsHandler::setSendUsageData(bool enabled)
{
    sendUsageData = enabled;
    return save();
}
