/*
 * Turns the BLE library's scan callbacks into a table of devices keyed by address, and tells one
 * listener which units were found, updated or lost. Scan callbacks add entries and refresh their
 * last-seen stamp, while the worker thread's turn refreshes connected units and removes those
 * whose stamp is too old. Both sides share the table under devicesLock. init has to choose an
 * adapter before scanStart or scanStop can do more than return an error. Teardown stops the scan,
 * then the thread, then closes the gate that callbacks come through.
 */
#include "ble/BLEDetector.h"

#include "interfaces/TellListener.h"

#include <algorithm>

namespace norvik::kalvostar
{

namespace
{

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// A peripheral's address or name; none counts as empty.
std::string addressOf(SimpleBLE::Safe::Peripheral& peripheral) { return peripheral.address().value_or(""); }
std::string nameOf(SimpleBLE::Safe::Peripheral& peripheral) { return peripheral.identifier().value_or(""); }

// An update that carries this strength is treated like one with no reading.
constexpr int16_t rssiUnknown = -127;

void logLine(const juce::String& text) { juce::Logger::writeToLog("BLEDetector: " + text); }

} // namespace

// The thread's body captures this, but it runs only from start() in the constructor body, when the
// members it uses are built.
BLEDetector::BLEDetector(IDeviceDetectorListener* l, int64_t timeoutMs, norvik::Clock& c)
    : listener(l), clock(c), lostTimeoutMs(timeoutMs), selfLink(std::make_shared<CallGate<BLEDetector>>(this)),
      thread("BLEDetector::run()",
             [this](WorkerThread& self)
             {
                 while (!self.shouldStop())
                 {
                     // The turn comes before the pause, so the first look at the table doesn't
                     // wait for a full interval.
                     runTurn();
                     pause(self);
                 }
             })
{
    thread.start();
}

BLEDetector::~BLEDetector()
{
    // The exchange means that only a scan recorded as running is stopped, and only once.
    if (const auto held = currentAdapter(); held && scanning.exchange(false))
    {
        // held is const here, and scan_stop needs an object it may change.
        auto copy = *held;
        copy.scan_stop();
    }
    // The turns use the table and the listener, so the thread has to end before the members go.
    thread.stop();
    // From here on no device or scan handler reaches this object.
    selfLink->close();
    const std::lock_guard lock(adapterLock);
    adapter.reset();
}

template <typename Call>
void BLEDetector::tell(const char* operation, Call&& call)
{
    tellListener(listener, operation, &logLine, std::forward<Call>(call));
}

// Wall time in milliseconds since the epoch, the same unit as the last-seen stamps and the lost
// time-out, so the three can be subtracted and compared directly.
int64_t BLEDetector::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

// The caller's copy stays usable when deinit or another init changes the member meanwhile. It is
// empty until an init has found an adapter, and again after deinit.
std::optional<SimpleBLE::Safe::Adapter> BLEDetector::currentAdapter() const
{
    const std::lock_guard lock(adapterLock);
    return adapter;
}

//==============================================================================
ReturnValue BLEDetector::init()
{
    ReturnValue result = ReturnValue::Ok;
    if (!SimpleBLE::Safe::Adapter::bluetooth_enabled())
        result = ReturnValue::BluetoothNotEnabled;
    else if (auto adapters = SimpleBLE::Safe::Adapter::get_adapters(); !adapters || adapters->empty())
        result = ReturnValue::NoBluetoothAdapter;
    else
    {
        const std::lock_guard lock(adapterLock);
        // The first adapter listed is used. The condition above has ruled out an empty list, so
        // front() is valid.
        adapter = adapters->front();
        scanning = false;
    }
    lastInitResult = result;

    // A failed init keeps an adapter chosen before; its handlers are set again.
    if (auto held = currentAdapter())
        registerScanHandlers(*held);
    return result;
}

void BLEDetector::registerScanHandlers(SimpleBLE::Safe::Adapter& held)
{
    // The adapter keeps these handlers, so they hold the gate weakly instead of capturing this. A
    // callback that comes after the detector is gone finds no gate and returns.
    const std::weak_ptr<CallGate<BLEDetector>> weakLink = selfLink;
    held.set_callback_on_scan_found(
        [weakLink](SimpleBLE::Safe::Peripheral peripheral)
        {
            if (const auto l = weakLink.lock())
                l->with([&](BLEDetector& d) { d.onScanFound(std::move(peripheral)); });
        });
    held.set_callback_on_scan_updated(
        [weakLink](SimpleBLE::Safe::Peripheral peripheral)
        {
            if (const auto l = weakLink.lock())
                l->with([&](BLEDetector& d) { d.onScanUpdated(std::move(peripheral)); });
        });
}

ReturnValue BLEDetector::getLastInitResult() const { return lastInitResult; }

ReturnValue BLEDetector::scanStart()
{
    auto held = currentAdapter();
    if (!held)
        return ReturnValue::BluetoothNotEnabledOrNoAdapter;
    if (!held->scan_start())
        return ReturnValue::Fail;
    // Set only after a successful start, so a failed one leaves nothing for scanStop or the
    // destructor to stop.
    scanning = true;
    return ReturnValue::Ok;
}

ReturnValue BLEDetector::scanStop()
{
    auto held = currentAdapter();
    if (!held)
        return ReturnValue::BluetoothNotEnabledOrNoAdapter;
    // When several callers stop at once, one of them sees true and makes the adapter call. With no
    // scan recorded the result is still Ok.
    if (scanning.exchange(false))
        held->scan_stop();
    return ReturnValue::Ok;
}

bool BLEDetector::isScanning()
{
    auto held = currentAdapter();
    // Asks the adapter instead of the scanning flag; a query that fails counts as not scanning.
    return held && held->scan_is_active().value_or(false);
}

void BLEDetector::deinit()
{
    // The scan is stopped while the adapter is still held, because scanStop can't reach it after
    // the reset below. The device table is left as it is.
    scanStop();
    clock.sleepFor(deinitPause);
    const std::lock_guard lock(adapterLock);
    adapter.reset();
}

// Empties the table without a deviceLost report. A unit that goes on advertising is then entered
// and reported as found again.
void BLEDetector::clearDevices()
{
    const std::lock_guard lock(devicesLock);
    devices.clear();
}

//==============================================================================
bool BLEDetector::isHeadphonesBleName(const std::string& name)
{
    // Tested first, so "NVH TX" is refused although it contains "NVH", while "NVH 12" is accepted.
    // The match is case-sensitive.
    if (contains(name, "TX"))
        return false;
    if (name == "NORVIK NVH data")
        return true;
    return contains(name, "Kalvostar") || contains(name, "NVH");
}

void BLEDetector::classifyDeviceKind(const std::shared_ptr<KalvostarBLEDevice>& device)
{
    const auto peripheral = device->getPeripheral();
    const std::string name = peripheral != nullptr ? nameOf(*peripheral) : std::string();
    // Starting from the present type, a name that is unreadable or matches nothing leaves the type
    // unchanged.
    int kind = device->deviceType;
    // The first match wins: "NVH NVR" becomes NVH.
    if (contains(name, "NVH"))
        kind = IKalvostarDevice::NVH;
    else if (contains(name, "NVR") || contains(name, "NVQ"))
        kind = IKalvostarDevice::NVR;
    else if (contains(name, "TX"))
        kind = IKalvostarDevice::NVTX;
    // Written only on a change: other threads read the type without a lock.
    if (kind != device->deviceType)
        device->deviceType = kind;
}

void BLEDetector::onScanFound(SimpleBLE::Safe::Peripheral peripheral)
{
    if (!isHeadphonesBleName(nameOf(peripheral)))
        return;
    // Read before the peripheral is moved into a new device below.
    const std::string address = addressOf(peripheral);

    std::shared_ptr<KalvostarBLEDevice> device;
    {
        const std::lock_guard lock(devicesLock);
        // The index operator adds a null entry for a new address, which the next lines fill. A
        // known address keeps its device object.
        auto& entry = devices[address];
        if (entry == nullptr)
            entry = std::make_shared<KalvostarBLEDevice>(
                std::make_shared<SimpleBLE::Safe::Peripheral>(std::move(peripheral)), this, clock);
        entry->setLastSeen(nowMs());
        device = entry;
    }
    classifyDeviceKind(device);
    // Sent for known addresses too, so the listener has to accept the same device more than once.
    tell("deviceFound", [&](IDeviceDetectorListener& l) { l.deviceFound(device); });
}

void BLEDetector::onScanUpdated(SimpleBLE::Safe::Peripheral peripheral)
{
    if (!isHeadphonesBleName(nameOf(peripheral)))
        return;
    const auto rssi = peripheral.rssi();
    // Without a usable signal strength an update neither refreshes a device nor creates one.
    if (!rssi || *rssi == rssiUnknown)
        return;
    const std::string address = addressOf(peripheral);

    std::shared_ptr<KalvostarBLEDevice> created;
    {
        const std::lock_guard lock(devicesLock);
        if (const auto it = devices.find(address); it != devices.end())
        {
            // A forgotten unit carries the stamp 0 until the next turn removes it; a late update
            // must not bring it back.
            if (!it->second->isRemovalPending())
                it->second->setLastSeen(nowMs());
            return;
        }
        created = std::make_shared<KalvostarBLEDevice>(
            std::make_shared<SimpleBLE::Safe::Peripheral>(std::move(peripheral)), this, clock);
        created->setLastSeen(nowMs());
        // The lock has been held since the lookup, so the address is still free.
        devices.emplace(address, created);
    }
    classifyDeviceKind(created);
    tell("deviceFound", [&](IDeviceDetectorListener& l) { l.deviceFound(created); });
}

// Only marks the entry; the next runTurn erases it and reports the loss, so deviceLost comes from
// one place. With the stamp at 0, the age equals the whole time since the epoch, far beyond a
// time-out of 15000 ms.
void BLEDetector::forgetDevice(std::weak_ptr<IKalvostarDevice> weak)
{
    const auto device = std::dynamic_pointer_cast<KalvostarBLEDevice>(weak.lock());
    if (device == nullptr)
        return;
    const auto peripheral = device->getPeripheral();
    const std::string address = peripheral != nullptr ? addressOf(*peripheral) : std::string();

    const std::lock_guard lock(devicesLock);
    // Found by address, so the object marked is the table's own, even if the caller holds another
    // for the same unit.
    if (const auto it = devices.find(address); it != devices.end())
    {
        it->second->markForRemoval();
        it->second->setLastSeen(0);
    }
}

void BLEDetector::notifyDeviceUpdated(KalvostarBLEDevice& device)
{
    const auto peripheral = device.getPeripheral();
    const std::string address = peripheral != nullptr ? addressOf(*peripheral) : std::string();

    std::shared_ptr<KalvostarBLEDevice> entry;
    {
        const std::lock_guard lock(devicesLock);
        if (const auto it = devices.find(address); it != devices.end())
            entry = it->second;
    }
    // The listener gets the table's shared pointer, not the bare reference passed in; a device no
    // longer in the table is not reported.
    if (entry != nullptr)
        tell("deviceUpdated", [&](IDeviceDetectorListener& l) { l.deviceUpdated(entry); });
}

//==============================================================================
void BLEDetector::runTurn()
{
    // The shared pointers keep the devices alive while their links are queried, even if
    // clearDevices runs meanwhile.
    std::vector<std::shared_ptr<KalvostarBLEDevice>> snapshot;
    {
        const std::lock_guard lock(devicesLock);
        snapshot.reserve(devices.size());
        for (const auto& [address, device] : devices)
            snapshot.push_back(device);
    }

    // A connected unit may stop advertising; it is still here. The link is
    // asked outside the lock; the stamp is set under it, so a forgetDevice
    // in between is not undone.
    std::vector<std::shared_ptr<KalvostarBLEDevice>> connected;
    for (const auto& device : snapshot)
        if (device->isConnected())
            connected.push_back(device);

    std::vector<std::shared_ptr<KalvostarBLEDevice>> lost;
    {
        const std::lock_guard lock(devicesLock);
        for (const auto& device : connected)
            if (!device->isRemovalPending())
                device->setLastSeen(nowMs());
        for (auto it = devices.begin(); it != devices.end();)
        {
            // Strictly greater: with 15000 ms a unit unseen for exactly 15000 stays and one unseen
            // for 15001 leaves.
            if (nowMs() - it->second->getLastSeen() > lostTimeoutMs)
            {
                // Copied before the erase, so the device lives on for the report below.
                lost.push_back(it->second);
                it = devices.erase(it);
            }
            else
                ++it;
        }
    }

    for (const auto& device : lost)
        tell("deviceLost", [&](IDeviceDetectorListener& l) { l.deviceLost(device); });
}

void BLEDetector::pause(WorkerThread& self)
{
    // Paced by the clock, so a test's manual clock decides when the next turn is due.
    const auto due = clock.now() + turnPause;
    // A wake before the due time only starts a shorter wait: woken after 400 ms of 1500, the loop
    // waits for the remaining 1100. A stop makes waitFor return false and ends the pause at once.
    for (auto now = clock.now(); now < due; now = clock.now())
        if (!self.waitFor(std::min<std::chrono::nanoseconds>(due - now, turnPause)))
            return;
}

} // namespace norvik::kalvostar
