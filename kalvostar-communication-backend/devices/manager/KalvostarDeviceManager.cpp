/*
 * Merges what the USB and BLE detectors report into one map of logical devices. A report enters
 * through deviceFound, deviceLost or deviceUpdated, which take devicesLock, change the map, write
 * to the store and call the listener, all inside guarded(). Calls from the application go the
 * other way, to the USB detector first and then to the BLE one. A device that a loss or a BLE
 * reset removes is handed to the executor, so the map's reference to it ends on another thread.
 */
#include "devices/manager/KalvostarDeviceManager.h"

#include "ble/BLEDetector.h"
#include "devices/usb/USBDetector.h"
#include "interfaces/TellListener.h"

namespace norvik::kalvostar
{

namespace
{
constexpr int usbTransport = IKalvostarDevice::usbTransport;
constexpr int bleTransport = IKalvostarDevice::bleTransport;
// The kinds are bit flags, so a device with both halves equals neither single kind; the
// comparisons below rely on that.
constexpr int bothTransports = usbTransport | bleTransport;

void logLine(const juce::String& text) { juce::Logger::writeToLog("KalvostarDeviceManager: " + text); }
} // namespace

KalvostarDeviceManager::KalvostarDeviceManager(KalvostarDeviceManagerListener* l, DeviceManagerParts parts)
    : clock(parts.clock != nullptr ? *parts.clock : norvik::systemClock()), listener(l), store(parts.knownDevices),
      releaseStore(std::move(parts.releaseKnownDevices)), downloadFolder(parts.downloadFolder)
{
    // The detectors are made in the body, not in the initialiser list: they receive `this` as
    // their listener, and the map, its lock and the executor are declared after them. A USB
    // factory must return a detector, since the USB pointer is used without a null check; the BLE
    // one may return null.
    usbDetector = parts.usbDetector ? parts.usbDetector(this) : std::make_unique<USBDetector>(this, clock);
    bleDetector = parts.bleDetector ? parts.bleDetector(this)
                                    : std::make_unique<BLEDetector>(this, BLEDetector::defaultLostTimeoutMs, clock);
    if (store != nullptr)
        store->load();
}

KalvostarDeviceManager::~KalvostarDeviceManager()
{
    // Runs the releases queued so far while the detectors still exist.
    executor.drain();
    // The detectors end before what they report into: the map, its lock, the
    // store. A report in progress finishes first.
    bleDetector.reset();
    usbDetector.reset();
    // Ending the detectors may have brought further loss reports, whose releases are queued by
    // now; they run before the store goes.
    executor.drain();
    // Cleared before releaseStore runs, because that call may delete the object this points to.
    store = nullptr;
    if (releaseStore)
        releaseStore();
    // Makes the JUCE weak references to this manager read null before its members are destroyed.
    masterReference.clear();
}

template <typename Call>
void KalvostarDeviceManager::tell(const char* operation, Call&& call)
{
    tellListener(listener, operation, &logLine, std::forward<Call>(call));
}

// Keeps an exception from reaching the detector that reported. Nothing is rolled back: steps done
// before the throw stay done. If saving fails for a new unit in deviceFound, the unit is not yet
// in the map, and its next report treats it as new again.
template <typename Body>
void KalvostarDeviceManager::guarded(const char* operation, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& e)
    {
        logLine(juce::String(operation) + " failed: " + e.what());
    }
    catch (...)
    {
        logLine(juce::String(operation) + " failed: unknown exception");
    }
}

// Updates and saves the store in one go. Its callers hold devicesLock, so the records of two
// reports are not written at the same time.
void KalvostarDeviceManager::saveRecordOf(IKalvostarDevice& transport)
{
    if (store == nullptr)
        return;
    store->updateDevice(transport.getKnownDeviceRecord());
    store->save();
}

// Takes over the caller's reference. The task does nothing when run; it exists for its capture,
// which the executor clears afterwards. Somebody else who holds the device, such as a caller of
// getDevices(), can still keep it alive longer.
void KalvostarDeviceManager::release(std::shared_ptr<KalvostarDevice> device)
{
    // The last reference the manager held goes on the executor's thread, after
    // the report that removed it has returned.
    executor.post([held = std::move(device)] {});
}

//==============================================================================
ReturnValue KalvostarDeviceManager::initBle()
{
    if (bleDetector == nullptr)
        return ReturnValue::NoBluetoothAdapter;
    const auto result = bleDetector->init();
    // Kept in an atomic so that getBleInitResult() can read it without a lock. With no BLE
    // detector the earlier value stays.
    bleInitResult = result;
    return result;
}

ReturnValue KalvostarDeviceManager::init()
{
    if (const auto result = usbDetector->init(); result != ReturnValue::Ok)
        return result;
    return initBle();
}

ReturnValue KalvostarDeviceManager::scanStart()
{
    if (const auto result = usbDetector->scanStart(); result != ReturnValue::Ok)
        return result;
    // The USB scan has already started here, and a BLE error does not stop it again.
    return bleDetector != nullptr ? bleDetector->scanStart() : ReturnValue::BluetoothNotEnabledOrNoAdapter;
}

ReturnValue KalvostarDeviceManager::scanStop()
{
    // When the USB detector fails to stop, the BLE detector is not asked and its scan goes on.
    if (const auto result = usbDetector->scanStop(); result != ReturnValue::Ok)
        return result;
    return bleDetector != nullptr ? bleDetector->scanStop() : ReturnValue::BluetoothNotEnabledOrNoAdapter;
}

bool KalvostarDeviceManager::isScanning()
{
    return usbDetector->isScanning() || (bleDetector != nullptr && bleDetector->isScanning());
}

void KalvostarDeviceManager::deinit()
{
    usbDetector->deinit();
    if (bleDetector != nullptr)
        bleDetector->deinit();
}

void KalvostarDeviceManager::clearDevices()
{
    // Waits before devicesLock is taken; waiting with it held could block on a task that needs the
    // lock.
    executor.drain();
    if (bleDetector != nullptr)
        bleDetector->clearDevices();
    usbDetector->clearDevices();
    // Declared outside the locked block, so the swapped-out devices are destroyed at the end of
    // the method, on the caller's thread and after this method has let go of the lock.
    DeviceMap released;
    {
        const juce::ScopedLock lock(devicesLock);
        released.swap(devices);
    }
}

void KalvostarDeviceManager::forgetDevice(std::weak_ptr<IKalvostarDevice> weak)
{
    const juce::ScopedLock lock(devicesLock);
    // An expired reference, or a transport passed in place of a logical device, gives null here
    // and changes nothing. Neither step below erases the map entry; that waits for the detectors
    // to report the loss.
    const auto device = std::dynamic_pointer_cast<KalvostarDevice>(weak.lock());
    if (device == nullptr)
        return;
    // The BLE detector drops the BLE half at its next turn and reports it lost.
    if (bleDetector != nullptr)
        bleDetector->forgetDevice(device->getBLEDevice());
    if (const auto usb = device->getUSBDevice())
        usb->markForRemoval();
}

//==============================================================================
void KalvostarDeviceManager::deviceFound(std::shared_ptr<IKalvostarDevice> transport)
{
    if (transport == nullptr)
        return;
    guarded("deviceFound",
            [&]
            {
                const juce::ScopedLock lock(devicesLock);
                auto key = transport->getBleAddress();
                if (store != nullptr)
                {
                    const auto known = store->findDevice(transport->getKnownDeviceRecord());
                    // An empty address means that the store does not know the unit. Applying a
                    // known record may change what getBleAddress() returns, so the key is read
                    // again; with the old key the two halves of a unit could end up in separate
                    // entries.
                    if (known.win_bt_mac_addr.isNotEmpty())
                    {
                        transport->applyKnownDeviceRecord(known);
                        key = transport->getBleAddress();
                    }
                }

                if (const auto held = devices.find(key); held != devices.end())
                {
                    const auto device = held->second;
                    // Found again over the transports it has: it keeps the ones it has.
                    if (transport->transportKind == device->transportKind)
                        return;
                    // A device with both halves has a kind that matches neither half, so it passes
                    // the check above: a half found again then replaces the one it had and is
                    // reported again.
                    if (transport->transportKind == usbTransport)
                        device->setUSBDevice(transport);
                    else if (transport->transportKind == bleTransport)
                        device->setBLEDevice(transport);
                    saveRecordOf(*transport);
                    tell("deviceFound", [&](KalvostarDeviceManagerListener& l) { l.deviceFound(device); });
                    return;
                }

                // A transport of no kind is neither stored nor held.
                if (transport->transportKind == 0)
                    return;
                saveRecordOf(*transport);
                const auto device = std::make_shared<KalvostarDevice>(transport, clock);
                // Set before the device enters the map and the listener hears of it, as the
                // listener may start using it at once.
                device->setDownloadFolder(downloadFolder);
                devices.emplace(key, device);
                tell("deviceUpdated", [&](KalvostarDeviceManagerListener& l) { l.deviceUpdated(device); });
            });
}

void KalvostarDeviceManager::deviceLost(std::shared_ptr<IKalvostarDevice> transport)
{
    if (transport == nullptr)
        return;
    guarded("deviceLost",
            [&]
            {
                const juce::ScopedLock lock(devicesLock);
                const auto held = devices.find(transport->getBleAddress());
                if (held == devices.end())
                    return;
                // A copy of the pointer, since the map's own goes with the erase below while the
                // device is still needed for release().
                auto device = held->second;
                if (device->transportKind == bothTransports)
                {
                    if (transport->transportKind == usbTransport)
                        device->setUSBDevice(nullptr);
                    else if (transport->transportKind == bleTransport)
                        device->setBLEDevice(nullptr);
                    tell("deviceFound", [&](KalvostarDeviceManagerListener& l) { l.deviceFound(device); });
                    return;
                }
                // Told before the erase, so a listener that looks the unit up during this call
                // still finds it.
                tell("deviceLost", [&](KalvostarDeviceManagerListener& l) { l.deviceLost(device); });
                devices.erase(held);
                release(std::move(device));
            });
}

void KalvostarDeviceManager::deviceUpdated(std::shared_ptr<IKalvostarDevice> transport)
{
    if (transport == nullptr)
        return;
    guarded("deviceUpdated",
            [&]
            {
                const juce::ScopedLock lock(devicesLock);

                // A unit stored under its BLE identifier moves to the address its transport reports now.
                const auto record = transport->getKnownDeviceRecord();
                const auto address = transport->getBleAddress();
                for (auto entry = devices.begin(); entry != devices.end(); ++entry)
                {
                    // An empty identifier names no unit.
                    if (record.mac_bt_uuid.isEmpty() ||
                        juce::String::fromUTF8(entry->first.c_str()) != record.mac_bt_uuid || address == entry->first)
                        continue;
                    // Without a transport kind the entry keeps its old key.
                    if (transport->transportKind == 0)
                        break;
                    // Extracting the node keeps the same device object, so pointers handed out
                    // earlier stay good. `entry` no longer belongs to the map after this, which is
                    // why the loop has to end with the break below instead of stepping on.
                    auto node = devices.extract(entry);
                    node.key() = address;
                    // A unit already under the new key stays; the moved entry is dropped.
                    if (auto moved = devices.insert(std::move(node)); !moved.inserted)
                        release(std::move(moved.node.mapped()));
                    if (store != nullptr)
                    {
                        auto moved = transport->getKnownDeviceRecord();
                        // With no last connection stored under the new address, a connected unit
                        // can count as connecting for the first time in the step further down.
                        moved.last_connected = 0;
                        store->updateDevice(moved);
                        store->save();
                    }
                    // Either the moved device or the one that was already under this address.
                    const auto device = devices.at(address);
                    tell("deviceUpdated", [&](KalvostarDeviceManagerListener& l) { l.deviceUpdated(device); });
                    break;
                }

                if (transport->isConnected() && store != nullptr)
                {
                    // Read before saveRecordOf() below, which overwrites the last connection that
                    // the test needs. The stored value itself is compared, not an age: 0 counts as
                    // a first connection, 172800000 or more does not.
                    const auto stored = store->findDevice(transport->getKnownDeviceRecord());
                    if (stored.last_connected < firstConnectionBefore && transport->deviceType == IKalvostarDevice::NVH)
                        store->setAutoConnect(transport->getBleAddress(), true);
                    saveRecordOf(*transport);
                }
            });
}

void KalvostarDeviceManager::hotplugEvent()
{
    // Touches neither the map nor the store, so it takes no lock.
    tell("hotplugEvent", [](KalvostarDeviceManagerListener& l) { l.hotplugEvent(); });
}

//==============================================================================
std::shared_ptr<KalvostarDevice> KalvostarDeviceManager::findDevice(const std::string& bleAddress) const
{
    const juce::ScopedLock lock(devicesLock);
    const auto entry = devices.find(bleAddress);
    return entry != devices.end() ? entry->second : nullptr;
}

bool KalvostarDeviceManager::hasDevice(const std::string& bleAddress) const
{
    const juce::ScopedLock lock(devicesLock);
    return devices.count(bleAddress) != 0;
}

KalvostarDeviceManager::DeviceMap KalvostarDeviceManager::getDevices() const
{
    // The caller gets a copy of the map: later reports do not change it, but the devices in it are
    // shared.
    const juce::ScopedLock lock(devicesLock);
    return devices;
}

ReturnValue KalvostarDeviceManager::getBleInitResult() const { return bleInitResult.load(); }

ReturnValue KalvostarDeviceManager::restartBle()
{
    // The result is not returned from here; getBleInitResult() still gives it, and the scan is
    // tried either way.
    initBle();
    return bleDetector != nullptr ? bleDetector->scanStart() : ReturnValue::BluetoothNotEnabledOrNoAdapter;
}

ReturnValue KalvostarDeviceManager::stopBleScan()
{
    return bleDetector != nullptr ? bleDetector->scanStop() : ReturnValue::BluetoothNotEnabledOrNoAdapter;
}

void KalvostarDeviceManager::resetBle()
{
    // Called before devicesLock is taken, because a BLE report in progress on another thread may
    // need that lock to finish.
    if (bleDetector != nullptr)
        bleDetector->clearDevices();
    const juce::ScopedLock lock(devicesLock);
    for (auto entry = devices.begin(); entry != devices.end();)
    {
        const auto& device = entry->second;
        if (device->transportKind == bleTransport)
        {
            // `device` refers into the entry that the next line erases, so the executor must get
            // its own copy first.
            release(device);
            entry = devices.erase(entry);
            continue;
        }
        if (device->transportKind == bothTransports)
            device->setBLEDevice(nullptr);
        ++entry;
    }
}

void KalvostarDeviceManager::forgetDevices(bool all)
{
    const juce::ScopedLock lock(devicesLock);
    // Live devices are cleared as well, because their records are written back by later saves and
    // would bring the old times back into the store.
    for (const auto& [key, device] : devices)
        device->clearLastConnected();
    if (store == nullptr)
        return;
    // Taken after devicesLock, the order to keep wherever both are held, or two threads could wait
    // for each other.
    const juce::ScopedLock storeLock(store->getLock());
    if (all)
    {
        if (const auto result = store->clearAll(); result.failed())
            logLine("forgetDevices: " + result.getErrorMessage());
    }
    else
        store->resetLastConnected();
}

} // namespace norvik::kalvostar
