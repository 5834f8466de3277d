/*
 * Turns firmware update records into JSON and back, and keeps them in a map keyed by unit id that
 * mirrors one file. Loading replaces the map, while adding or removing a record changes the map
 * and writes the whole file again. The finish check reloads, looks the unit up, compares versions
 * and drops the record on a match. These methods call each other with the lock already held, which
 * works because the mutex is recursive.
 */
#include "update/firmware/FWUpdateProcessStore.h"

#include "files/NVJSONFileHandler.h"
#include "files/Platform.h"
#include "files/TimeText.h"
#include "ui/tables/CodeTexts.h"

namespace
{
const juce::Identifier processesKey("fwu_processes");
const juce::Identifier deviceTypeKey("dev_type");
const juce::Identifier idKey("id");
const juce::Identifier newVersionKey("new_fw_ver");
const juce::Identifier oldVersionKey("old_fw_ver");
const juce::Identifier timestampKey("timestamp");

juce::String readText(const juce::var& element, const juce::Identifier& key)
{
    return element.getProperty(key, {}).toString();
}

// The match is exact, so any other text, the empty text of an absent member included, gives 3.
int deviceTypeFromName(const juce::String& name)
{
    if (name == "NVH")
        return 0;
    if (name == "NVR")
        return 1;
    if (name == "NV TX")
        return 2;
    return 3;
}

FWUpdateProcessRecord readRecord(const juce::var& element)
{
    FWUpdateProcessRecord record;
    record.id = readText(element, idKey);
    record.deviceType = deviceTypeFromName(readText(element, deviceTypeKey));
    norvik::kalvostar::parseDeviceVersion(record.oldVersion, readText(element, oldVersionKey).toStdString());
    norvik::kalvostar::parseDeviceVersion(record.newVersion, readText(element, newVersionKey).toStdString());
    record.timestamp = norvik::files::fromTimeText(readText(element, timestampKey));
    return record;
}

juce::var writeRecord(const FWUpdateProcessRecord& record)
{
    auto* object = new juce::DynamicObject();
    object->setProperty(deviceTypeKey, juce::String(deviceTypeName(record.deviceType)));
    object->setProperty(idKey, record.id);
    object->setProperty(newVersionKey, juce::String(record.newVersion.text));
    object->setProperty(oldVersionKey, juce::String(record.oldVersion.text));
    object->setProperty(timestampKey, norvik::files::toTimeText(record.timestamp));
    return juce::var(object);
}

bool isText(const juce::var& value) { return value.isString(); }

// Only the names a record's type is written as read back as that type.
bool isDeviceTypeName(const juce::var& value)
{
    // The name is turned into a number and back: NVX becomes 3, which is written under another
    // name, so it fails, while the name written for 3 passes.
    return value.isString() && value.toString() == juce::String(deviceTypeName(deviceTypeFromName(value.toString())));
}

bool isStoredTime(const juce::var& value) { return value.isString() && norvik::files::isTimeText(value.toString()); }

const NVJSONFileHandler::MemberRule recordMembers[] = {
    {deviceTypeKey, isDeviceTypeName}, {idKey, isText}, {newVersionKey, isText}, {oldVersionKey, isText},
    {timestampKey, isStoredTime},
};

// A process file is read back in full only when it holds nothing but
// well-typed records with distinct ids.
bool isSoundProcessFile(const juce::var& root)
{
    return NVJSONFileHandler::isArrayOfRecords(root, processesKey, recordMembers, idKey);
}

bool sameVersion(const norvik::kalvostar::DeviceVersionRecord& a, const norvik::kalvostar::DeviceVersionRecord& b)
{
    // The texts are left out because one version can be written in two ways: a container file's
    // bare numbers and a unit's quoted ones parse to the same six values.
    return a.apiMajor == b.apiMajor && a.apiMinor == b.apiMinor && a.apiPatch == b.apiPatch && a.fwMajor == b.fwMajor &&
           a.fwMinor == b.fwMinor && a.fwPatch == b.fwPatch;
}
} // namespace

juce::File getFWUpdateProcessFilePath()
{
    return norvik::files::getProgramFolder().getChildFile("FWUpdateProcess.json");
}

FWUpdateProcessStore::FWUpdateProcessStore(juce::File processFile, norvik::Clock& wallClock)
    : file(std::move(processFile)), clock(wallClock)
{
}

FWUpdateProcessStore::FWUpdateProcessStore(const FWUpdateProcessStore& other) : file(other.file), clock(other.clock)
{
    // The copy gets a mutex of its own; the source's is held so that its map can't change while it
    // is copied.
    const std::lock_guard guard(other.lock);
    processes = other.processes;
}

std::map<juce::String, FWUpdateProcessRecord> FWUpdateProcessStore::getProcesses() const
{
    const std::lock_guard guard(lock);
    // A copy is returned, so the caller can go through it after the lock is released.
    return processes;
}

juce::Result FWUpdateProcessStore::load()
{
    const std::lock_guard guard(lock);
    juce::var root;
    if (const auto result = NVJSONFileHandler::readJsonFile(file, root, isSoundProcessFile, knownSound);
        result.failed())
        return result;

    // Clearing waits until the read has succeeded, since the failure return above must leave the
    // old records in place.
    processes.clear();
    if (const auto* elements = root.getProperty(processesKey, {}).getArray())
    {
        for (const auto& element : *elements)
        {
            auto record = readRecord(element);
            // The id is copied before the record is moved from; a later element with the same id
            // replaces the earlier one.
            const auto key = record.id;
            processes.insert_or_assign(key, std::move(record));
        }
    }
    return juce::Result::ok();
}

juce::Result FWUpdateProcessStore::save()
{
    const std::lock_guard guard(lock);
    juce::Array<juce::var> elements;
    // The map is sorted by id, so the file's order doesn't depend on the order of adding.
    for (const auto& [key, record] : processes)
        elements.add(writeRecord(record));

    auto* root = new juce::DynamicObject();
    root->setProperty(processesKey, elements);
    return NVJSONFileHandler::writeJsonFileCreatingFolder(file, juce::var(root), isSoundProcessFile, clock,
                                                          &knownSound);
}

void FWUpdateProcessStore::addProcess(FWUpdateProcessRecord record)
{
    const std::lock_guard guard(lock);
    if (record.id.isNotEmpty())
    {
        // A timestamp set by the caller is overwritten here.
        record.timestamp = norvik::files::wallMillis(clock);
        const auto key = record.id;
        processes.insert_or_assign(key, std::move(record));
    }
    save();
}

void FWUpdateProcessStore::removeProcess(const juce::String& id)
{
    const std::lock_guard guard(lock);
    if (processes.erase(id) != 0)
        save();
}

bool FWUpdateProcessStore::checkUpdateFinished(const norvik::kalvostar::DeviceInfoRecord& unit)
{
    const std::lock_guard guard(lock);
    // Picks up records another store has written to the file; if the load fails, the lookup uses
    // the records in memory.
    load();
    const juce::String key(unit.bleAddress);
    const auto found = processes.find(key);
    if (found == processes.end())
        return true;
    if (!sameVersion(found->second.newVersion, unit.version))
        return false;
    removeProcess(key);
    return true;
}
