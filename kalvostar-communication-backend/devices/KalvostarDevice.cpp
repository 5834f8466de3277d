/*
 * Presents one unit, reached over USB, BLE or both, as a single device. Connecting brings up one
 * transport, reads the unit's version over it, picks a session implementation to match and lets
 * that read the initial state. Session commands run under sessionLock and come back into this
 * object through the value and message calls, which take transportLock and go out on the active
 * transport. That transport is set late in connecting and cleared with the session, and exchanges
 * fail while it is unset. Notifications travel the other way, from a transport through the session
 * to the listener.
 */
#include "devices/KalvostarDevice.h"

#include "devices/OneShotThreads.h"
#include "protocol/ApiRegistries.h"

namespace norvik::kalvostar
{

// Keeps the first failed exchange of one device on the calling thread while
// it lives, so that a command whose session step reports nothing (the
// factory reset) still learns whether the unit got it.
class KalvostarDevice::TrafficWatch
{
public:
    // Watches form a per-thread stack linked through outer, so they must end in reverse order on
    // the thread that made them. A local variable ensures that.
    explicit TrafficWatch(const KalvostarDevice& watched) : device(&watched), outer(current) { current = this; }
    ~TrafficWatch() { current = outer; }
    TrafficWatch(const TrafficWatch&) = delete;
    TrafficWatch& operator=(const TrafficWatch&) = delete;

    // Walks the whole chain, so nested watches on the same device each get the failure, while
    // those on other devices are passed over. After UsbReadError and then UsbWriteError,
    // firstFailure is still UsbReadError.
    static void note(const KalvostarDevice& from, ReturnValue result)
    {
        for (auto* watch = current; watch != nullptr; watch = watch->outer)
            if (watch->device == &from && watch->firstFailure == ReturnValue::Ok)
                watch->firstFailure = result;
    }

    ReturnValue firstFailure = ReturnValue::Ok;

private:
    const KalvostarDevice* device;
    TrafficWatch* outer;
    static thread_local TrafficWatch* current;
};

// One chain head per thread: an exchange that fails on another thread is not counted against a
// command running here.
thread_local KalvostarDevice::TrafficWatch* KalvostarDevice::TrafficWatch::current = nullptr;

//==============================================================================
std::shared_ptr<IKalvostarDevice> KalvostarDevice::Transports::present() const
{
    // USB wins when both bits are set, so BLE is picked just when it is the sole transport.
    if ((kind & usbTransport) != 0)
        return usb;
    if (kind == bleTransport)
        return ble;
    return nullptr;
}

KalvostarDevice::KalvostarDevice(std::shared_ptr<IKalvostarDevice> firstTransport, norvik::Clock& c) : clock(c)
{
    if (firstTransport != nullptr)
    {
        // Kept for good, because the search for a matching API depends on it as well as on the
        // version.
        deviceType = firstTransport->deviceType;
        if (firstTransport->transportKind == usbTransport)
        {
            usbDevice = firstTransport;
            transportKind = usbTransport;
        }
        else if (firstTransport->transportKind == bleTransport)
        {
            bleDevice = firstTransport;
            transportKind = bleTransport;
        }
        // Registered once the pointer and kind are stored, since a notification may arrive from
        // here on. It is dropped while there is no session.
        firstTransport->setNotificationsListenerInternal(this);
    }
    refreshDeviceInfo();
}

KalvostarDevice::~KalvostarDevice()
{
    // Cleared first, so that a notification arriving during teardown is turned away in
    // notificationReceived.
    connected = false;
    stopUpload();
    resetSessionApi();
    // Waits for a notification that a transport is handing over right now, so
    // that none reaches this object once it is gone.
    const auto present = transports();
    if (present.usb != nullptr)
        present.usb->releaseNotificationsListenerInternal(this);
    if (present.ble != nullptr)
        present.ble->releaseNotificationsListenerInternal(this);
    masterReference.clear();
}

//==============================================================================
KalvostarDevice::Transports KalvostarDevice::transports() const
{
    // Takes the pointers and the kind as one snapshot, so they agree with each other. The shared
    // pointers keep both transports alive for the caller after the mutex is released.
    const std::lock_guard lock(transportsMutex);
    return {usbDevice, bleDevice, transportKind.load()};
}

// Does not fall back to the other transport. If the session was opened over USB and the USB half
// is then removed, this returns null and exchanges give Fail until a new connect picks BLE.
std::shared_ptr<IKalvostarDevice> KalvostarDevice::activeTransportPtr() const
{
    const auto active = activeTransport.load();
    const std::lock_guard lock(transportsMutex);
    if (active == usbTransport)
        return usbDevice;
    if (active == bleTransport)
        return bleDevice;
    return nullptr;
}

void KalvostarDevice::setTransport(int bit, std::shared_ptr<IKalvostarDevice> transport)
{
    // Registered and released outside transportsMutex: both wait for a
    // notification in progress, which may itself need that mutex.
    if (transport != nullptr)
        transport->setNotificationsListenerInternal(this);
    std::shared_ptr<IKalvostarDevice> previous;
    {
        const std::lock_guard lock(transportsMutex);
        auto& slot = bit == usbTransport ? usbDevice : bleDevice;
        // Copied rather than moved, because the pointer is still needed below for the kind bit and
        // for the comparison with the previous one.
        previous = std::exchange(slot, transport);
        // The bit follows the slot under the same mutex; present() relies on the two matching.
        if (transport != nullptr)
            transportKind.fetch_or(bit);
        else
            transportKind.fetch_and(~bit);
    }
    // Setting the same transport again must not release it, or the registration made above would
    // be lost.
    if (previous != nullptr && previous != transport)
        previous->releaseNotificationsListenerInternal(this);
}

void KalvostarDevice::setUSBDevice(std::shared_ptr<IKalvostarDevice> transport)
{
    // Goes on without the lock too: the pointers have a guard of their own.
    const TimedMutexLock lock(transportLock);
    // An upload is stopped before the USB transport is exchanged.
    stopUpload();
    setTransport(usbTransport, std::move(transport));
}

void KalvostarDevice::setBLEDevice(std::shared_ptr<IKalvostarDevice> transport)
{
    const TimedMutexLock lock(transportLock);
    setTransport(bleTransport, std::move(transport));
}

std::shared_ptr<IKalvostarDevice> KalvostarDevice::getUSBDevice() const { return transports().usb; }

std::shared_ptr<IKalvostarDevice> KalvostarDevice::getBLEDevice() const { return transports().ble; }

//==============================================================================
ReturnValue KalvostarDevice::noteTraffic(ReturnValue result)
{
    if (result != ReturnValue::Ok)
        TrafficWatch::note(*this, result);
    return result;
}

// Common path of the value and message calls. A lock that is not obtained and a missing transport
// are noted as well, so a command under a TrafficWatch sees those failures just like an error from
// the transport.
template <typename Exchange>
ReturnValue KalvostarDevice::exchange(Exchange&& operation)
{
    const TimedMutexLock lock(transportLock);
    if (!lock)
        return noteTraffic(ReturnValue::DeviceMutexLocked);
    // The local shared pointer keeps the transport alive for the whole exchange, even if
    // setTransport swaps it out meanwhile.
    const auto transport = activeTransportPtr();
    if (transport == nullptr)
        return noteTraffic(ReturnValue::Fail);
    return noteTraffic(operation(*transport));
}

ReturnValue KalvostarDevice::getValue(const std::string& key, std::string& value)
{
    return exchange([&](IKalvostarDevice& t) { return t.getValue(key, value); });
}

ReturnValue KalvostarDevice::setValue(const std::string& key, const std::string& value)
{
    return exchange([&](IKalvostarDevice& t) { return t.setValue(key, value); });
}

ReturnValue KalvostarDevice::setValueBinary(const std::string& key, const std::vector<uint8_t> value)
{
    return exchange([&](IKalvostarDevice& t) { return t.setValueBinary(key, value); });
}

ReturnValue KalvostarDevice::readMessage(IMessage& message)
{
    return exchange([&](IKalvostarDevice& t) { return t.readMessage(message); });
}

ReturnValue KalvostarDevice::writeMessage(IMessage& message)
{
    return exchange([&](IKalvostarDevice& t) { return t.writeMessage(message); });
}

//==============================================================================
ReturnValue KalvostarDevice::initialize() { return ReturnValue::Ok; }

// If no shared_ptr owns the device, weak_from_this is empty: connect then gives Fail, while
// disconnect gives Ok.
ReturnValue KalvostarDevice::connect() { return doConnect(weak_from_this()); }

ReturnValue KalvostarDevice::disconnect() { return doDisconnect(weak_from_this()); }

// Asks the transport that connect would use, since none is active before the first connect.
// isConnected asks the active one and is therefore false until then.
bool KalvostarDevice::isConnectable()
{
    const TimedMutexLock lock(transportLock);
    const auto transport = transports().present();
    return transport != nullptr && transport->isConnectable();
}

bool KalvostarDevice::isConnected()
{
    const TimedMutexLock lock(transportLock);
    const auto transport = activeTransportPtr();
    return transport != nullptr && transport->isConnected();
}

void KalvostarDevice::connectAsync(Callback callback)
{
    launch("KalvostarDevice::connectAsync", weak_from_this(), std::move(callback), &KalvostarDevice::doConnect);
}

void KalvostarDevice::disconnectAsync(Callback callback)
{
    launch("KalvostarDevice::disconnectAsync", weak_from_this(), std::move(callback), &KalvostarDevice::doDisconnect);
}

// Runs the operation on a thread of its own with a weak reference, so that a waiting task does not
// keep the device alive. The callback runs on that thread and may receive a reference that has
// expired.
void KalvostarDevice::launch(const char* name, std::weak_ptr<KalvostarDevice> weak, Callback callback,
                             ReturnValue (*operation)(const std::weak_ptr<KalvostarDevice>&))
{
    OneShotThreads::launch(name,
                           [weak = std::move(weak), callback = std::move(callback), operation]
                           {
                               auto result = ReturnValue::Fail;
                               try
                               {
                                   // A device that is already gone gives Fail for both operations
                                   // here, whereas doDisconnect by itself would answer Ok.
                                   if (!weak.expired())
                                       result = operation(weak);
                               }
                               catch (...)
                               {
                                   // The caller still hears of it: the callback gets 1.
                                   result = ReturnValue::Fail;
                               }
                               if (callback)
                                   callback(result, weak);
                           });
}

// Holds the device just long enough to fetch its transport. While the transport connects, which
// may take time, the device can still be destroyed; the transport itself stays alive through its
// own pointer.
ReturnValue KalvostarDevice::doConnect(const std::weak_ptr<KalvostarDevice>& weak)
{
    std::shared_ptr<IKalvostarDevice> transport;
    {
        const auto device = weak.lock();
        if (device == nullptr)
            return ReturnValue::Fail;
        transport = device->transports().present();
    }
    auto result = ReturnValue::Fail;
    if (transport != nullptr)
        result = transport->connect();

    // Locked anew because the device may have gone in the meantime. Then there is nothing left to
    // set up and the transport's result stands.
    const auto device = weak.lock();
    if (result != ReturnValue::Ok || device == nullptr)
        return result;
    return device->connectWithTransportUp();
}

ReturnValue KalvostarDevice::connectWithTransportUp()
{
    // Held to the end; the version read and the initial read enter it again.
    const TimedMutexLock lock(transportLock);
    if (!lock)
    {
        // The transport is already up at this point, so each early exit has to close it again.
        disconnect();
        return ReturnValue::DeviceMutexLocked;
    }

    std::string text;
    ReturnValue result = ReturnValue::Fail;
    try
    {
        // Cannot use getValue, which goes to the active transport: that is chosen further down,
        // from the session that this version selects.
        result = readVersion(text);
    }
    catch (...)
    {
        result = ReturnValue::Fail;
    }
    if (result != ReturnValue::Ok)
    {
        disconnect();
        return result;
    }
    {
        const std::lock_guard guard(infoMutex);
        // Stored before refreshDeviceInfo, which parses it into info.version; selectCompatibleApi
        // then reads the parsed version.
        versionText = text;
    }
    refreshDeviceInfo();

    auto impl = selectCompatibleApi();
    const auto session = impl != nullptr ? std::make_shared<SessionAPI>(std::move(impl)) : nullptr;
    {
        const std::lock_guard guard(sessionApiMutex);
        sessionApi = session;
    }
    // Must be set before the initial read, whose exchanges look up the active transport and would
    // fail on 0.
    activeTransport = session == nullptr ? 0 : session->isUsbPresent() ? usbTransport : bleTransport;
    // Set even when no API matched. The caller then gets InitialStateReadFailed, the link stays up
    // and needsFirmwareUpdate answers true.
    connected = true;

    if (session == nullptr)
        return ReturnValue::InitialStateReadFailed;
    const TimedMutexLock sessionLocked(sessionLock);
    if (!sessionLocked)
        return ReturnValue::InitialStateReadFailed;
    ReturnValue initial = ReturnValue::Fail;
    try
    {
        initial = session->impl->readInitialState(*this);
    }
    catch (...)
    {
        initial = ReturnValue::Fail;
    }
    // Just these two results pass through unchanged. Any other, such as UsbReadTimeout (18),
    // reaches the caller as InitialStateReadFailed (28).
    if (initial == ReturnValue::Ok || initial == ReturnValue::FirmwareUpdateRequired)
        return initial;
    return ReturnValue::InitialStateReadFailed;
}

ReturnValue KalvostarDevice::readVersion(std::string& text)
{
    const TimedMutexLock lock(transportLock);
    if (!lock)
        return ReturnValue::DeviceMutexLocked;
    const auto transport = transports().present();
    if (transport == nullptr)
        return ReturnValue::Fail;
    return transport->getValue("version", text);
}

// Takes the identity from one transport, USB before BLE. With no transport the earlier identity is
// kept, but the device type and version are still refreshed.
void KalvostarDevice::refreshDeviceInfo()
{
    const auto present = transports();
    const auto source = present.usb != nullptr ? present.usb : present.ble;
    // Filled before infoMutex is taken, so that the mutex is not held during calls into the
    // transport.
    DeviceInfoRecord identity;
    if (source != nullptr)
    {
        identity.bleAddress = source->getBleAddress();
        identity.name = source->getName();
        identity.serialNumber = source->getSerialNumber();
        identity.region = source->getRegion();
    }
    const std::lock_guard guard(infoMutex);
    if (source != nullptr)
    {
        info.bleAddress = identity.bleAddress;
        info.name = identity.name;
        info.serialNumber = identity.serialNumber;
        info.region = identity.region;
    }
    info.deviceType = deviceType;
    parseDeviceVersion(info.version, versionText);
}

std::unique_ptr<SessionAPI::Impl> KalvostarDevice::selectCompatibleApi()
{
    const auto version = getVersion();
    const auto entry = ApiVersionRegistry::getInstance().findCompatible(deviceType, version.apiVersion());
    // An entry without a factory counts as no match.
    if (entry && entry->factory)
    {
        const bool usbPresent = (transports().kind & usbTransport) != 0;
        auto session = SessionApiFactoryRegistry::getInstance().create(*entry, usbPresent);
        if (session != nullptr)
            session->setClock(clock);
        return session;
    }
    juce::Logger::writeToLog("Compatible API not found!");
    return nullptr;
}

// A call already under way holds its own shared pointer to the session, so the session object
// lives until that call returns.
void KalvostarDevice::resetSessionApi()
{
    {
        const std::lock_guard guard(sessionApiMutex);
        sessionApi.reset();
    }
    activeTransport = 0;
}

ReturnValue KalvostarDevice::doDisconnect(const std::weak_ptr<KalvostarDevice>& weak)
{
    const auto device = weak.lock();
    if (device == nullptr)
        return ReturnValue::Ok;
    // Stops ticks and the passing on of notifications at once, whatever closing the transports
    // brings.
    device->connected = false;
    // Has to come before the transports are closed, since the request goes out over the active
    // one. It gets through although connected is already false, because withSession does not look
    // at that flag.
    device->setMeters(false);

    const auto present = device->transports();
    if (present.usb == nullptr && present.ble == nullptr)
        return ReturnValue::Fail;
    // Both halves are closed either way; the first that fails gives the result.
    auto result = ReturnValue::Ok;
    for (const auto& transport : {present.usb, present.ble})
        if (transport != nullptr)
        {
            const auto closed = transport->disconnect();
            if (result == ReturnValue::Ok)
                result = closed;
        }
    // After a failure the session and the active transport stay in place. If USB closes with Ok
    // and BLE gives BleLockFailed, the result is BleLockFailed and nothing is reset.
    if (result == ReturnValue::Ok)
        device->resetSessionApi();
    return result;
}

//==============================================================================
std::string KalvostarDevice::getName()
{
    const std::lock_guard guard(infoMutex);
    return info.name;
}

std::string KalvostarDevice::getSerialNumber()
{
    const std::lock_guard guard(infoMutex);
    return info.serialNumber;
}

int KalvostarDevice::getRegion()
{
    const std::lock_guard guard(infoMutex);
    return info.region;
}

std::string KalvostarDevice::getBleAddress()
{
    const std::lock_guard guard(infoMutex);
    return info.bleAddress;
}

DeviceInfoRecord KalvostarDevice::getDeviceInfo() const
{
    const std::lock_guard guard(infoMutex);
    return info;
}

DeviceVersionRecord KalvostarDevice::getVersion() const
{
    const std::lock_guard guard(infoMutex);
    return info.version;
}

// With both transports present, the record is the USB one with mac_bt_uuid taken from BLE. With
// one it is that transport's own, and with none a default record.
KnownDeviceRecord KalvostarDevice::getKnownDeviceRecord()
{
    const TimedMutexLock lock(transportLock);
    const auto present = transports();
    if (present.kind == (usbTransport | bleTransport) && present.usb != nullptr && present.ble != nullptr)
    {
        auto record = present.usb->getKnownDeviceRecord();
        record.mac_bt_uuid = present.ble->getKnownDeviceRecord().mac_bt_uuid;
        return record;
    }
    if (present.kind == usbTransport && present.usb != nullptr)
        return present.usb->getKnownDeviceRecord();
    if (present.kind == bleTransport && present.ble != nullptr)
        return present.ble->getKnownDeviceRecord();
    return {};
}

void KalvostarDevice::applyKnownDeviceRecord(KnownDeviceRecord) {}

// Works on a snapshot, so the calls run outside transportsMutex and may themselves look up the
// transports.
template <typename Call>
void KalvostarDevice::forEachTransport(Call&& call) const
{
    const auto present = transports();
    for (const auto& transport : {present.usb, present.ble})
        if (transport != nullptr)
            call(*transport);
}

void KalvostarDevice::setTransferActive(bool active)
{
    transferActive = active;
    forEachTransport([active](IKalvostarDevice& t) { t.setTransferActive(active); });
}

bool KalvostarDevice::isRemovalPending()
{
    const auto transport = transports().present();
    return transport != nullptr && transport->isRemovalPending();
}

bool KalvostarDevice::markForRemoval()
{
    const auto transport = transports().present();
    return transport != nullptr && transport->markForRemoval();
}

void KalvostarDevice::clearLastConnected()
{
    forEachTransport([](IKalvostarDevice& t) { t.clearLastConnected(); });
}

// Does not take transportLock, so it can reach the transports while another thread is holding that
// lock in an exchange.
void KalvostarDevice::abortPendingLocks()
{
    forEachTransport([](IKalvostarDevice& t) { t.abortPendingLocks(); });
}

void KalvostarDevice::resumeLocks()
{
    forEachTransport([](IKalvostarDevice& t) { t.resumeLocks(); });
}

void KalvostarDevice::setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs)
{
    // Has no effect on a device that has BLE alone.
    if (const auto usb = transports().usb)
        usb->setNotificationIntervals(withinBurstMs, afterBurstMs, idleMs);
}

int KalvostarDevice::getActiveTransport() const { return activeTransport.load(); }

std::shared_ptr<SessionAPI> KalvostarDevice::getSessionAPI() const
{
    const std::lock_guard guard(sessionApiMutex);
    return sessionApi;
}

TimedMutex* KalvostarDevice::getTransportLock() { return &transportLock; }

TimedMutex* KalvostarDevice::getSessionLock() { return &sessionLock; }

// Without a session the answer is true, which includes a device that was not connected yet. A
// target of 0.0 means no target, whatever its patch number. Otherwise any difference counts, also
// a newer unit: 1.3.0 against a target of 1.2.0 gives true.
bool KalvostarDevice::needsFirmwareUpdate() const
{
    if (getSessionAPI() == nullptr)
        return true;
    const auto v = getVersion();
    if (v.targetMajor == 0 && v.targetMinor == 0)
        return false;
    return v.apiMajor != v.targetMajor || v.apiMinor != v.targetMinor || v.apiPatch != v.targetPatch;
}

//==============================================================================
void KalvostarDevice::notificationReceived(IKalvostarDevice*, const uint8_t* data, std::size_t size)
{
    // No owning reference is taken here: the destructor waits for this call
    // instead, so the device (and with it its transports) is never destroyed
    // on a transport's own notification thread.
    const auto session = getSessionAPI();
    // The local copy keeps the session alive through the call, even if a disconnect resets it at
    // the same time.
    if (session == nullptr || !connected)
        return;
    // Runs without sessionLock, so the session may get a notification while one of its commands is
    // in progress.
    listenerGate.withPointer([&](IKalvostarDeviceNotificationsListener* listener)
                             { session->impl->onNotification(this, data, size, listener); });
}

void KalvostarDevice::setNotificationsListener(IKalvostarDeviceNotificationsListener* listener)
{
    notificationsListener = listener;
    listenerGate.reset(listener);
}

// Gives the fallback both when there is no session and when the lock is not obtained, so callers
// cannot tell the two apart. The session pointer is copied first and outlives a reset during the
// call.
template <typename Result, typename Call>
Result KalvostarDevice::withSession(Result otherwise, Call&& call)
{
    const auto session = getSessionAPI();
    if (session == nullptr)
        return otherwise;
    const TimedMutexLock lock(sessionLock);
    if (!lock)
        return otherwise;
    return call(*session->impl);
}

// TickNotAllowed can also mean that another command held sessionLock too long, so it does not
// prove that the device is disconnected.
ReturnValue KalvostarDevice::tick()
{
    if (!connected)
        return ReturnValue::TickNotAllowed;
    return withSession(ReturnValue::TickNotAllowed, [this](SessionAPI::Impl& s) { return s.tick(*this); });
}

// Does its own locking instead of using withSession, because a missing session, a busy lock and a
// failed exchange must give different results.
ReturnValue KalvostarDevice::factoryReset()
{
    // Without a session nothing was sent, which is a failure too.
    auto reset = ReturnValue::Fail;
    if (const auto session = getSessionAPI())
    {
        const TimedMutexLock lock(sessionLock);
        if (!lock)
            reset = ReturnValue::DeviceMutexLocked;
        else
        {
            const TrafficWatch watch(*this);
            try
            {
                session->impl->factoryReset(*this);
                // The session step returns nothing, so its outcome is the first failed exchange on
                // this thread, or Ok if none failed.
                reset = watch.firstFailure;
            }
            catch (...)
            {
                reset = ReturnValue::Fail;
            }
        }
    }
    // Disconnects whether or not the reset worked. A reset failure takes precedence: with
    // DeviceMutexLocked from the reset and Ok from here, the caller gets DeviceMutexLocked.
    const auto disconnected = disconnect();
    return reset != ReturnValue::Ok ? reset : disconnected;
}

std::string KalvostarDevice::identify()
{
    // An empty string may also mean that there was no session or that its lock was not obtained.
    return withSession(std::string(), [this](SessionAPI::Impl& s) { return s.identify(*this); });
}

void KalvostarDevice::identifyOff()
{
    // withSession has to return a value, so a command without a result passes a 0 that is then
    // ignored.
    withSession(0,
                [this](SessionAPI::Impl& s)
                {
                    s.identifyOff(*this);
                    return 0;
                });
}

bool KalvostarDevice::setUwbConfig(const std::string& config)
{
    return withSession(false, [&](SessionAPI::Impl& s) { return s.setUwbConfig(*this, config); });
}

void KalvostarDevice::setUwbRegion(int region, int value)
{
    withSession(0,
                [&](SessionAPI::Impl& s)
                {
                    s.setUwbRegion(*this, region, value);
                    return 0;
                });
}

// Does nothing without a session, so doDisconnect can call it on a device that never got one.
void KalvostarDevice::setMeters(bool on)
{
    withSession(0,
                [&](SessionAPI::Impl& s)
                {
                    s.setMeters(*this, on);
                    return 0;
                });
}

// False does not prove a silent unit: a missing session or a busy sessionLock gives the same
// answer.
bool KalvostarDevice::probeResponsive()
{
    return withSession(false, [this](SessionAPI::Impl& s) { return s.probeResponsive(*this); });
}

} // namespace norvik::kalvostar
