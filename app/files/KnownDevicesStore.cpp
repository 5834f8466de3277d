/*
 * Keeps device records in a map keyed by win_bt_mac_addr and mirrors them to a JSON file. load
 * merges the file into the map and save writes the whole map. Between the two, unsavedKeys lists
 * the records changed in memory, which load passes over until a save succeeds. Operations that
 * need the file's current state call load first, under the same lock, which may be taken again by
 * the same thread. A process-wide instance is handed out under a mutex of its own.
 */
#include "files/KnownDevicesStore.h"

#include "files/NVJSONFileHandler.h"
#include "files/Platform.h"
#include "files/TimeText.h"

#include <limits>
#include <mutex>

namespace
{
const juce::Identifier nameKey("name");
const juce::Identifier macBtUuidKey("mac_bt_uuid");
const juce::Identifier winBtMacAddrKey("win_bt_mac_addr");
const juce::Identifier serialKey("serial");
const juce::Identifier lastSeenKey("last_seen");
const juce::Identifier lastConnectedKey("last_connected");
const juce::Identifier deviceTypeKey("device_type");
const juce::Identifier autoConnectKey("auto_connect");
const juce::Identifier knownDevicesKey("known_devices");

bool isWholeInt(const juce::var& value)
{
    if (value.isInt())
        return true;
    if (!value.isInt64() && !value.isDouble())
        return false;
    const auto number = static_cast<double>(value);
    // The range is tested before the cast, because casting a double outside int's range is
    // undefined. 3.0 passes; 3.5, 2147483648 and NaN do not.
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max() &&
           number == static_cast<double>(static_cast<int>(number));
}

juce::String readText(const juce::DynamicObject& object, const juce::Identifier& key)
{
    const auto& value = object.getProperty(key);
    // A missing member or one of another type reads as empty text.
    return value.isString() ? value.toString() : juce::String();
}

juce::int64 readTime(const juce::DynamicObject& object, const juce::Identifier& key)
{
    const auto& value = object.getProperty(key);
    return value.isString() ? norvik::files::fromTimeText(value.toString()) : 0;
}

// Takes each member only when its type fits and otherwise keeps the record's default, so one bad
// member does not cost the others.
KnownDeviceRecord readRecord(const juce::var& element)
{
    KnownDeviceRecord record;
    const auto* object = element.getDynamicObject();
    if (object == nullptr)
        return record;

    record.name = readText(*object, nameKey);
    record.mac_bt_uuid = readText(*object, macBtUuidKey);
    record.win_bt_mac_addr = readText(*object, winBtMacAddrKey);
    record.serial = readText(*object, serialKey);
    record.last_seen = readTime(*object, lastSeenKey);
    record.last_connected = readTime(*object, lastConnectedKey);

    if (const auto& type = object->getProperty(deviceTypeKey); isWholeInt(type))
        record.device_type = static_cast<int>(type);
    if (const auto& autoConnect = object->getProperty(autoConnectKey); autoConnect.isBool())
        record.auto_connect = static_cast<bool>(autoConnect);

    return record;
}

// A new field needs a line here, one in readRecord and a rule in recordMembers; without the rule,
// a file written here would not count as sound.
juce::var writeRecord(const KnownDeviceRecord& record)
{
    auto* object = new juce::DynamicObject();
    object->setProperty(autoConnectKey, record.auto_connect);
    object->setProperty(deviceTypeKey, record.device_type);
    object->setProperty(lastConnectedKey, norvik::files::toTimeText(record.last_connected));
    object->setProperty(lastSeenKey, norvik::files::toTimeText(record.last_seen));
    object->setProperty(macBtUuidKey, record.mac_bt_uuid);
    object->setProperty(nameKey, record.name);
    object->setProperty(serialKey, record.serial);
    object->setProperty(winBtMacAddrKey, record.win_bt_mac_addr);
    return juce::var(object);
}

bool isBool(const juce::var& value) { return value.isBool(); }

bool isText(const juce::var& value) { return value.isString(); }

bool isStoredTime(const juce::var& value) { return value.isString() && norvik::files::isTimeText(value.toString()); }

// Must stay below the keys it uses, since objects at namespace scope are initialised in the order
// they stand in.
const NVJSONFileHandler::MemberRule recordMembers[] = {
    {autoConnectKey, isBool},    {deviceTypeKey, NVJSONFileHandler::isIntNumber},
    {lastSeenKey, isStoredTime}, {lastConnectedKey, isStoredTime},
    {nameKey, isText},           {macBtUuidKey, isText},
    {winBtMacAddrKey, isText},   {serialKey, isText},
};

// A known-devices file is read back in full only when it holds nothing but
// well-typed records with distinct keys.
bool isSoundKnownDevicesFile(const juce::var& root)
{
    return NVJSONFileHandler::isArrayOfRecords(root, knownDevicesKey, recordMembers, winBtMacAddrKey);
}

std::mutex& instanceMutex()
{
    // Made on the first call, so it can be used even while globals of other files are being
    // initialised.
    static std::mutex mutex;
    return mutex;
}

KnownDevicesStore* instance = nullptr;
// Stays true after deletion. A null instance alone could not tell "not made yet" from "already
// deleted".
bool instanceWasCreated = false;
} // namespace

juce::File getKnownDevicesFilePath() { return norvik::files::getProgramFolder().getChildFile("KnownDevices.json"); }

KnownDevicesStore::KnownDevicesStore(juce::File knownDevicesFile, norvik::Clock& wallClock)
    : file(std::move(knownDevicesFile)), clock(wallClock)
{
}

KnownDevicesStore::~KnownDevicesStore() = default;

KnownDevicesStore* KnownDevicesStore::getInstance()
{
    std::lock_guard<std::mutex> guard(instanceMutex());
    if (instance == nullptr && !instanceWasCreated)
    {
        instanceWasCreated = true;
        // The new store starts empty; nothing is read from the file until load is called.
        instance = new KnownDevicesStore();
    }
    return instance;
}

void KnownDevicesStore::deleteInstance()
{
    KnownDevicesStore* old = nullptr;
    {
        // The mutex guards only the swap of the pointer, so the destructor runs without it.
        // Pointers handed out earlier dangle from then on, so their users must be done by now.
        std::lock_guard<std::mutex> guard(instanceMutex());
        old = instance;
        instance = nullptr;
    }
    delete old;
}

juce::Result KnownDevicesStore::load()
{
    const juce::ScopedLock sl(lock);

    juce::var root;
    if (const auto result = NVJSONFileHandler::readJsonFile(file, root, isSoundKnownDevicesFile, knownSound);
        result.failed())
        return result;

    const auto* elements = root.getProperty(knownDevicesKey, {}).getArray();
    // Fails before the map is touched, so the records in memory stay as they were.
    if (elements == nullptr)
        return juce::Result::fail("No \"known_devices\" array in " + file.getFullPathName());

    for (const auto& element : *elements)
    {
        auto record = readRecord(element);
        // The file still has the older state of this record; taking it would undo a change that
        // was not saved yet.
        if (unsavedKeys.count(record.win_bt_mac_addr) != 0)
            continue;
        // A copy, because the next line moves from the record that holds the original. If two
        // elements share a key, the later one wins.
        const auto key = record.win_bt_mac_addr;
        devices.insert_or_assign(key, std::move(record));
    }
    return juce::Result::ok();
}

juce::Result KnownDevicesStore::save()
{
    const juce::ScopedLock sl(lock);

    juce::Array<juce::var> elements;
    // The map is sorted, so records are written in key order, whatever order they were added in.
    for (const auto& [key, record] : devices)
        elements.add(writeRecord(record));

    auto* root = new juce::DynamicObject();
    root->setProperty(knownDevicesKey, elements);

    const auto result = NVJSONFileHandler::writeJsonFileCreatingFolder(file, juce::var(root), isSoundKnownDevicesFile,
                                                                       clock, &knownSound);
    // After a failed write the keys stay listed, so a later load still keeps the changed records.
    if (result.wasOk())
        unsavedKeys.clear();
    return result;
}

KnownDeviceRecord KnownDevicesStore::findDevice(const KnownDeviceRecord& probe) const
{
    const juce::ScopedLock sl(lock);

    // An empty mac_bt_uuid would match the first record that has none, so it is not searched for.
    if (probe.mac_bt_uuid.isNotEmpty())
        for (const auto& [key, record] : devices)
            if (record.mac_bt_uuid == probe.mac_bt_uuid)
                return record;

    // Reached also when a mac_bt_uuid was given but no record has it.
    for (const auto& [key, record] : devices)
        if (record.win_bt_mac_addr == probe.win_bt_mac_addr)
            return record;

    return {};
}

void KnownDevicesStore::updateDevice(KnownDeviceRecord record)
{
    const juce::ScopedLock sl(lock);

    if (record.win_bt_mac_addr.isEmpty())
        return;

    const auto key = record.win_bt_mac_addr;
    // Only auto_connect is carried over from the stored record. The other fields, last_connected
    // among them, come from the caller, and last_seen is stamped below. A unit not yet stored
    // keeps the auto_connect it was passed with.
    if (const auto stored = devices.find(key); stored != devices.end())
        record.auto_connect = stored->second.auto_connect;

    record.last_seen = norvik::files::wallMillis(clock);
    devices.insert_or_assign(key, std::move(record));
    unsavedKeys.insert(key);
}

KnownDeviceRecord KnownDevicesStore::getMostRecentRecord() const
{
    const juce::ScopedLock sl(lock);

    KnownDeviceRecord mostRecent;
    for (const auto& [key, record] : devices)
        if (record.device_type == norvik::kalvostar::device_type::NVH &&
            record.last_connected > mostRecent.last_connected)
            mostRecent = record;
    return mostRecent;
}

void KnownDevicesStore::setAutoConnect(const std::string& id, bool exclusive)
{
    const juce::ScopedLock sl(lock);

    if (const auto found = findEntry(id); found != devices.end())
    {
        if (exclusive)
        {
            for (auto& [key, record] : devices)
            {
                const bool chosen = key == found->first;
                // Only records that really change are marked as unsaved. If A is on and B is
                // chosen, both A and B are marked, while a C that was already off is not.
                if (record.auto_connect != chosen)
                {
                    record.auto_connect = chosen;
                    unsavedKeys.insert(key);
                }
            }
        }
        else
        {
            found->second.auto_connect = false;
            unsavedKeys.insert(found->first);
        }
    }

    // Runs for an unknown id too. The result is not passed on, but after a failure the changed
    // keys stay in unsavedKeys.
    save();
}

bool KnownDevicesStore::isAutoConnect(const std::string& id)
{
    const juce::ScopedLock sl(lock);

    // A failed load is ignored: the answer then comes from the records in memory.
    load();
    const auto entry = findEntry(id);
    return entry != devices.end() && entry->second.auto_connect;
}

juce::Result KnownDevicesStore::clearAll()
{
    const juce::ScopedLock sl(lock);

    devices.clear();
    // Has to go together with the records: a key left here would make the next load skip that
    // unit.
    unsavedKeys.clear();

    // Tested first, because existsAsFile is false for a folder and the next test would then report
    // success.
    if (file.isDirectory())
        return juce::Result::fail(file.getFullPathName() +
                                  " is a folder, not the known-devices file; it is left as it is");
    // A file that does not exist counts as deleted. If deletion fails, memory is already empty,
    // and a later load brings the file's records back.
    if (!file.existsAsFile() || file.deleteFile())
        return juce::Result::ok();
    // Checked again: the recycle bin takes folders with all they hold.
    if (file.existsAsFile() && !file.isDirectory() && norvik::files::moveToRecycleBin(file))
        return juce::Result::ok();
    return juce::Result::fail("Could not delete " + file.getFullPathName());
}

void KnownDevicesStore::resetLastConnected()
{
    const juce::ScopedLock sl(lock);

    // Merges first, so that records found only in the file are reset too and are part of what save
    // writes.
    load();
    for (auto& [key, record] : devices)
    {
        // Records already at 0 are not marked as unsaved, so a later load may still refresh them.
        if (record.last_connected != 0)
        {
            record.last_connected = 0;
            unsavedKeys.insert(key);
        }
    }
    save();
}

// Records are keyed by their win_bt_mac_addr; an empty one names no unit.
std::map<juce::String, KnownDeviceRecord>::iterator KnownDevicesStore::findEntry(const std::string& id)
{
    // Callers hold the lock for as long as they use the returned iterator, since another thread
    // could otherwise erase its record.
    const juce::String key(id);
    return key.isEmpty() ? devices.end() : devices.find(key);
}

std::map<juce::String, KnownDeviceRecord> KnownDevicesStore::getDevices() const
{
    const juce::ScopedLock sl(lock);
    // Returns a copy, so the caller can go through it after the lock is released; later changes do
    // not show in it.
    return devices;
}
