/*
 * Keeps a map of the plugged-in units, one transport for each, in step with the USB layer and
 * tells the listener which were found, updated or lost. Hot-plug callbacks and resynchronisations
 * meet in handleHotplugEvent(), which compares a fresh enumeration with the whole map rather than
 * applying the single event. An event that meets a busy lock or another unit's file transfer sets
 * resyncPending, and resyncThread tries again later. devicesLock guards the map and stays held
 * while the listener is called. init() creates the enumerator that later passes use, so it comes
 * before scanStart().
 */
#include "devices/usb/USBDetector.h"

#include "interfaces/TellListener.h"
#include "usb/KalvostarProductIds.h"

#include <algorithm>
#include <vector>

namespace norvik::kalvostar
{

namespace
{
void logLine(const juce::String& text) { juce::Logger::writeToLog("USBDetector: " + text); }

} // namespace

std::optional<HotplugEvent> HotplugEvent::fromHotplug(USBDetector* detector, const NVK::NorvikDeviceID& id,
                                                      bool arrived)
{
    // The kind is a group's base for a removal and base + 1 for an arrival, so each base needs the
    // next number free.
    int base = 0;
    switch (id.productId)
    {
    case 0x000C:
    case 0x000D:
    case 0x002E:
        base = secondHeadphonesBase;
        break;
    // 0x000F is in no id list, so the USB layer never reports it.
    case 0x000E:
    case 0x000F:
    case 0x002D:
        base = headphonesBase;
        break;
    case 0x0010:
    case 0x002F:
        base = transmitterBase;
        break;
    default:
        return std::nullopt;
    }
    return HotplugEvent{detector, id, base + (arrived ? 1 : 0)};
}

// Carries an empty device id instead of a unit's, so transferRunsOnOtherUnit() counts a transfer
// on any held unit as another unit's and holds the pass back.
HotplugEvent HotplugEvent::resynchronisation(USBDetector* detector) { return HotplugEvent{detector, {}, 1}; }

// Orders by vendor, product, serial number and then address, the first difference deciding:
// product 0x000C sorts before 0x000E whatever the serial numbers. Two keys are equal only if all
// four fields are, so one id with two addresses makes two units.
bool USBDeviceKey::operator<(const USBDeviceKey& other) const
{
    if (id.vendorId != other.id.vendorId)
        return id.vendorId < other.id.vendorId;
    if (id.productId != other.id.productId)
        return id.productId < other.id.productId;
    if (id.serialNumber != other.id.serialNumber)
        return id.serialNumber < other.id.serialNumber;
    return bleAddress < other.bleAddress;
}

//==============================================================================
USBDetector::USBDetector(IDeviceDetectorListener* l, norvik::Clock& c, StartDetection start)
    : listener(l), clock(c), startDetection(std::move(start)), deviceLists(std::make_unique<KalvostarUSBDeviceLists>()),
      devicesLock(c), selfLink(std::make_shared<CallGate<USBDetector>>(this)),
      resyncThread("USBDetector::run()", [this](WorkerThread& self) { runResynchronisations(self); })
{
    // Started in the body, when the members its loop uses exist.
    resyncThread.start();
}

USBDetector::~USBDetector()
{
    // Both threads end before anything is torn down, since each of them can enter
    // handleHotplugEvent() and use the map and the device lists.
    scanStop();
    resyncThread.stop();
    // Transports then see no detector; calls already inside end first.
    selfLink->close();
    DeviceMap released;
    {
        const TimedMutexLock lock(devicesLock);
        released.swap(devices);
    }
    // Released outside devicesLock, because a connected transport stops its worker as it is
    // destroyed, and before the lists that its device object came from.
    released.clear();
    deviceLists.reset();
}

template <typename Call>
void USBDetector::tell(const char* operation, Call&& call)
{
    tellListener(listener, operation, &logLine, std::forward<Call>(call));
}

//==============================================================================
ReturnValue USBDetector::init()
{
    {
        const TimedMutexLock lock(devicesLock);
        if (!lock)
        {
            logLine("init: detector lock busy");
            return ReturnValue::Ok;
        }
        deviceLists->createEnumerator();
        presentCount = static_cast<int>(deviceLists->refresh());
    }
    // Units that are already plugged in are taken up by one full pass instead of waiting for a
    // hot-plug event.
    if (presentCount.load() > 0)
        handleGuarded(HotplugEvent::resynchronisation(this));
    return ReturnValue::Ok;
}

ReturnValue USBDetector::scanStart()
{
    // Only one hot-plug thread may exist at a time: the previous one ends first.
    scanStop();
    std::unique_ptr<NVK::UsbDetectionThread> started;
    try
    {
        started = startDetection([this](NVK::NorvikDeviceID id, bool arrived) { hotplugCallback(id, arrived); },
                                 allProductIds);
    }
    catch (const std::exception& e)
    {
        // The pointer stays null after a failed start, so isScanning() answers false although
        // scanStart() returns Ok.
        logLine(juce::String("hot-plug detection not started: ") + e.what());
    }
    const std::lock_guard lock(hotplugMutex);
    hotplugThread = std::move(started);
    return ReturnValue::Ok;
}

ReturnValue USBDetector::scanStop()
{
    std::unique_ptr<NVK::UsbDetectionThread> stopping;
    {
        const std::lock_guard lock(hotplugMutex);
        stopping = std::move(hotplugThread);
    }
    // Joined outside the mutex: the hot-plug thread may be reporting.
    stopping.reset();
    // Cleared once the hot-plug thread has ended, so its last callback cannot set it again. A
    // held-back event is dropped with it; otherwise the retry thread would go on taking up units
    // after the stop.
    resyncPending = false;
    return ReturnValue::Ok;
}

bool USBDetector::isScanning()
{
    const std::lock_guard lock(hotplugMutex);
    return hotplugThread != nullptr;
}

void USBDetector::deinit() { scanStop(); }

void USBDetector::clearDevices()
{
    // Declared outside the locked block, so that the transports are destroyed after the lock is
    // given back. The listener gets no deviceLost for them.
    DeviceMap released;
    {
        const TimedMutexLock lock(devicesLock);
        if (!lock)
        {
            logLine("clearDevices: detector lock busy");
            return;
        }
        released.swap(devices);
        resyncPending = false;
    }
}

void USBDetector::forgetDevice(std::weak_ptr<IKalvostarDevice> device)
{
    const TimedMutexLock lock(devicesLock);
    if (!lock)
    {
        logLine("forgetDevice: detector lock busy");
        return;
    }
    // Null when the device is already gone or is not a USB transport; there is then nothing to
    // forget.
    const auto transport = std::dynamic_pointer_cast<KalvostarUSBDevice>(device.lock());
    if (transport == nullptr)
        return;
    const auto usbDevice = transport->getNorvikDevice();
    if (usbDevice == nullptr)
        return;
    // The search goes by id alone, without the address. A unit that is still plugged in comes back
    // in a later pass as deviceFound, with a new transport.
    const auto id = usbDevice->getDeviceID();
    for (auto it = devices.begin(); it != devices.end(); ++it)
    {
        if (it->first.id == id)
        {
            // A copy, because erase() destroys the map's own pointer while the transport is still
            // needed for the two calls that follow.
            const auto lost = it->second;
            devices.erase(it);
            lost->stopNotificationWorker();
            tell("deviceLost", [&](IDeviceDetectorListener& l) { l.deviceLost(lost); });
            return;
        }
    }
}

void USBDetector::notifyDeviceUpdated(KalvostarUSBDevice& transport)
{
    const auto usbDevice = transport.getNorvikDevice();
    if (usbDevice == nullptr)
        return;
    const TimedMutexLock lock(devicesLock);
    if (!lock)
    {
        logLine("notifyDeviceUpdated: detector lock busy");
        return;
    }
    // Both halves of the key have to match. A transport that is not yet in the map, or was taken
    // out of it, raises no event.
    const auto entry = devices.find({usbDevice->getDeviceID(), transport.getBleAddress()});
    if (entry == devices.end())
        return;
    // The copy keeps the transport alive if the listener makes the detector drop the entry during
    // the call.
    const auto updated = entry->second;
    tell("deviceUpdated", [&](IDeviceDetectorListener& l) { l.deviceUpdated(updated); });
}

void USBDetector::transferEnded()
{
    // The wake cuts the retry pause short; without it the held-back event would wait for the next
    // retry.
    if (resyncPending.load())
        resyncThread.wake();
}

//==============================================================================
void USBDetector::hotplugCallback(const NVK::NorvikDeviceID& id, bool arrived)
{
    // A product id outside the table gives no event and is dropped without an enumeration.
    if (const auto event = HotplugEvent::fromHotplug(this, id, arrived))
        handleGuarded(*event);
}

void USBDetector::handleGuarded(const HotplugEvent& event)
{
    // Whatever fails here must not end the thread that reports.
    try
    {
        handleHotplugEvent(event);
    }
    catch (const std::exception& e)
    {
        logLine(juce::String("hot-plug event not handled: ") + e.what());
    }
    catch (...)
    {
        logLine("hot-plug event not handled: unknown exception");
    }
}

void USBDetector::holdBack()
{
    // Woken once; while it stays pending the thread retries on its own pace.
    if (!resyncPending.exchange(true))
        resyncThread.wake();
}

void USBDetector::runResynchronisations(WorkerThread& self)
{
    for (;;)
    {
        // With nothing held back the hour is only an upper limit, as holdBack() and
        // transferEnded() wake the thread. A pass that is refused again leaves the flag set
        // without another wake, so the loop pauses for resyncRetry instead of spinning.
        const auto pause = resyncPending.load() ? std::chrono::nanoseconds(resyncRetry) : std::chrono::hours(1);
        if (!self.waitFor(pause))
            return;
        // Read again after the wait, because a stop or a pass on another thread may have cleared
        // it meanwhile.
        if (resyncPending.load())
            handleGuarded(HotplugEvent::resynchronisation(this));
    }
}

USBDeviceKey USBDetector::makeDeviceKey(KalvostarNorvikDevice& device)
{
    USBDeviceKey key{device.getDeviceID(), {}};
    // Stops at the first read that yields text. If all attempts stay empty, enumeratePresent()
    // leaves the unit out.
    for (int attempt = 0; attempt < bleAddressReads && key.bleAddress.empty(); ++attempt)
    {
        try
        {
            device.getValue("mac_ble_adv", key.bleAddress);
        }
        catch (const std::exception&)
        {
            // Partial text left by a failed read would otherwise end the loop and pass as the
            // address.
            key.bleAddress.clear();
        }
    }
    return key;
}

int USBDetector::deviceTypeOf(const NVK::NorvikDeviceID& id)
{
    // The groups are listed in device-type order; none of them: 3.
    return static_cast<int>(productGroupOf(productGroups, id));
}

void USBDetector::handleHotplugEvent(const HotplugEvent& event)
{
    const TimedMutexLock lock(devicesLock);
    if (!lock)
    {
        logLine("hot-plug event held back: detector lock busy");
        holdBack();
        return;
    }
    // Comes before the pending flag is cleared, so a refused event stays pending. The flag then
    // falls before the enumeration, not after it, so that an event held back by another thread
    // during the pass sets it again and gets a pass of its own.
    if (transferRunsOnOtherUnit(event))
    {
        holdBack();
        return;
    }
    // What follows brings the whole map in step.
    resyncPending = false;

    tell("hotplugEvent", [](IDeviceDetectorListener& l) { l.hotplugEvent(); });
    if (event.isRemoval())
        stopWorkerOfLeavingUnit(event);
    const auto present = enumeratePresent();
    // Losses go first: a unit whose address now reads differently has a new key, and is reported
    // lost under the old one before it is found under the new one.
    dropLostUnits(present);
    takeUpPresentUnits(present);
}

// A unit's own transfer does not hold back its own event: while A uploads, unplugging A is handled
// at once, but plugging in B has to wait.
bool USBDetector::transferRunsOnOtherUnit(const HotplugEvent& event) const
{
    // A unit plugged in or out during another unit's file transfer is taken
    // up once the transfer ends.
    return std::any_of(devices.begin(), devices.end(),
                       [&](const auto& entry)
                       { return !(entry.first.id == event.id) && entry.second->transferActive.load(); });
}

void USBDetector::stopWorkerOfLeavingUnit(const HotplugEvent& event)
{
    // A unit that left must not be read by its worker during the enumeration.
    const auto leaving =
        std::find_if(devices.begin(), devices.end(), [&](const auto& entry) { return entry.first.id == event.id; });
    if (leaving != devices.end())
        leaving->second->stopNotificationWorker();
}

USBDetector::PresentUnits USBDetector::enumeratePresent()
{
    deviceLists->refresh();
    PresentUnits present;
    for (const auto& device : deviceLists->getAllDevices())
    {
        const auto family = std::dynamic_pointer_cast<KalvostarNorvikDevice>(device);
        if (family == nullptr)
            continue;
        // A unit without a readable address has no usable key and counts as absent:
        // dropLostUnits() drops its transport, and a later pass that can read the address finds it
        // as new.
        auto key = makeDeviceKey(*family);
        if (!key.bleAddress.empty())
            present.emplace(std::move(key), family);
    }
    return present;
}

void USBDetector::dropLostUnits(const PresentUnits& present)
{
    // Taken out of the map before the listener hears of them, so that a
    // listener calling back into the detector sees the map as it will be.
    std::vector<std::shared_ptr<KalvostarUSBDevice>> lost;
    for (auto it = devices.begin(); it != devices.end();)
    {
        if (present.count(it->first) == 0)
        {
            // This copy keeps the transport alive after the erase until the listener has been
            // told.
            lost.push_back(it->second);
            it = devices.erase(it);
        }
        else
            ++it;
    }
    for (const auto& transport : lost)
    {
        transport->stopNotificationWorker();
        tell("deviceLost", [&](IDeviceDetectorListener& l) { l.deviceLost(transport); });
    }
}

void USBDetector::takeUpPresentUnits(const PresentUnits& present)
{
    for (const auto& [key, usbDevice] : present)
    {
        if (const auto held = devices.find(key); held != devices.end())
        {
            const auto transport = held->second;
            // Only the device object changes, so pointers to the transport held elsewhere stay
            // valid. A connected transport connects again in here and, on success, reports
            // deviceUpdated itself; the call below then reports once more.
            transport->replaceNorvikDevice(usbDevice);
            tell("deviceUpdated", [&](IDeviceDetectorListener& l) { l.deviceUpdated(transport); });
            continue;
        }
        std::shared_ptr<KalvostarUSBDevice> transport;
        try
        {
            // The constructor throws if the device object is not open. Only this unit is then left
            // out; it is not in the map, so the next pass tries it again.
            transport = std::make_shared<KalvostarUSBDevice>(usbDevice, this, clock);
        }
        catch (const std::exception& e)
        {
            logLine(juce::String("unit left out: ") + e.what());
            continue;
        }
        transport->deviceType = deviceTypeOf(key.id);
        // Without its own address the transport would not match its key, and notifyDeviceUpdated()
        // could not find it.
        if (!transport->hasBleAddress())
            continue;
        const auto entry = devices.emplace(key, transport).first->second;
        tell("deviceFound", [&](IDeviceDetectorListener& l) { l.deviceFound(entry); });
    }
}

} // namespace norvik::kalvostar
