/*
 * Attaches connected units to the headphones or transmitter middleware and detaches them after a
 * disconnect. attach() gives the unit to the middleware first, then keeps it in a weak slot under
 * unitsLock and sets its notifications listener; release() takes it from the middleware before the
 * handler empties the slot. The view learns of changes through flags such as headphonesChanged,
 * and through status and battery records under reportsLock. guarded() turns the handlers into
 * callbacks that pass a gate, which close() closes.
 */
#include "views/connection/MainViewController.h"

#include "protocol/SharedParams.h"

namespace norvik
{

namespace
{
using kalvostar::IKalvostarDevice;

// The status from construction until a record is stored, and again after clearStatus(): levels at
// -100 and flags at -1, where a zeroed record would hold 0.
MainViewController::DeviceStatusRecord emptyStatus()
{
    MainViewController::DeviceStatusRecord empty;
    empty.inputLevelLeft = empty.inputLevelRight = empty.outputLevelLeft = empty.outputLevelRight = -100.0f;
    empty.extra4 = empty.extra5 = empty.outputMark = -100.0f;
    empty.outputFlagLeft = empty.outputFlagRight = -1;
    empty.extra9 = empty.extra10 = empty.extra11 = 0.0f;
    empty.inputFlagLeft = empty.inputFlagRight = -1;
    empty.extra14 = 0.0f;
    return empty;
}
} // namespace

MainViewController::MainViewController(CommunicationMiddleware& headphones, CommunicationMiddleware& transmitter,
                                       AutoConnectManager& autoConnectManager, Host& owner,
                                       NotificationsListener* notificationsListener)
    : headphonesMiddleware(headphones), transmitterMiddleware(transmitter), autoConnect(autoConnectManager),
      host(owner), listener(notificationsListener), status(emptyStatus())
{
}

MainViewController::~MainViewController() { close(); }

bool MainViewController::isAttachable(ReturnValue result)
{
    return result == ReturnValue::Ok || result == ReturnValue::FirmwareUpdateRequired ||
           result == ReturnValue::InitialStateReadFailed;
}

// A unit without a session counts as a mismatch. A target whose major and minor are both 0 does
// not, whatever its patch. Otherwise all three parts must agree: target 2.1.0 against API 2.1.3 is
// a mismatch.
bool MainViewController::hasApiMismatch(KalvostarDevice& unit)
{
    if (unit.getSessionAPI() == nullptr)
        return true;
    const auto v = unit.getVersion();
    if (v.targetMajor == 0 && v.targetMinor == 0)
        return false;
    return v.targetMajor != v.apiMajor || v.targetMinor != v.apiMinor || v.targetPatch != v.apiPatch;
}

// The update check switch covers only the first two reasons; FirmwareUpdateRequired holds the unit
// even with the check off. A held unit is attached without a running device thread.
bool MainViewController::holdsHeadphones(bool unfinishedUpdate, bool apiMismatch, bool updateCheckEnabled,
                                         ReturnValue result)
{
    return ((unfinishedUpdate || apiMismatch) && updateCheckEnabled) || result == ReturnValue::FirmwareUpdateRequired;
}

std::vector<std::pair<int, MainViewController::ParamValue>>
MainViewController::startValues(CommunicationMiddleware& middleware)
{
    std::vector<std::pair<int, ParamValue>> values;
    // This share keeps the map and its session's buffers alive during the walk, even if the unit
    // is detached meanwhile.
    const auto params = middleware.getSharedParams();
    if (params == nullptr)
        return values;
    params->forEachEntry(
        [&values](int id, kalvostar::SharedParams::Entry& entry)
        {
            const auto& message = entry.param.getDescriptor();
            // An entry with a pending write is left out, because that write has not reached the
            // unit yet.
            if (!entry.pendingWrite && entry.param.isReadable() && (message.inTick() || message.atConnect()))
                values.emplace_back(id, entry.value);
        });
    return values;
}

//==============================================================================
std::shared_ptr<MainViewController::KalvostarDevice> MainViewController::lockHeadphones() const
{
    // The slot can be replaced by another thread, so even the weak pointer is read under the lock.
    // The result is null when the slot is empty or its unit has gone.
    const std::lock_guard lock(unitsLock);
    return headphonesDevice.lock();
}

std::shared_ptr<MainViewController::KalvostarDevice> MainViewController::lockTransmitter() const
{
    const std::lock_guard lock(unitsLock);
    return transmitterDevice.lock();
}

std::shared_ptr<MainViewController::KalvostarDevice>
MainViewController::store(std::weak_ptr<KalvostarDevice>& slot, const std::shared_ptr<KalvostarDevice>& unit)
{
    const std::lock_guard lock(unitsLock);
    // Returns the unit that was there before, or null if it has gone. The caller drops that share
    // after unitsLock is released, so a unit is not destroyed under the lock.
    return std::exchange(slot, unit).lock();
}

//==============================================================================
void MainViewController::onHeadphonesConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> weakUnit)
{
    const auto unit = weakUnit.lock();
    if (closing)
        return;
    if (isAttachable(result) && unit != nullptr)
    {
        const auto key = unit->getBleAddress();
        if (!host.isManaged(key))
            return;
        const bool unfinished = host.hasUnfinishedUpdate(*unit);
        // An unfinished update is reason enough to hold the unit, so the versions are not compared
        // then.
        const bool mismatch = !unfinished && hasApiMismatch(*unit);
        const bool held = holdsHeadphones(unfinished, mismatch, fwUpdateCheckEnabled.load(), result);
        if (attach(headphonesMiddleware, headphonesDevice, unit, held))
        {
            host.setUpdateRequired(IKalvostarDevice::NVH, held);
            lastHeadphonesConnectResult = result;
            autoConnect.reportConnectResult(true, key);
            if (held || isWindowHidden())
                headphonesMiddleware.setMeters(false);
            // Raised after the attach and the stored result, so whoever reacts to the flags finds
            // both in place.
            headphonesChanged = true;
            devicesMenuDirty = true;
            host.headphonesAttached();
            return;
        }
    }
    // Reached by a failed connect, by a unit that has gone (reported with an empty id) and by an
    // attach the middleware refused, even if result itself was Ok.
    autoConnect.reportConnectResult(false, unit != nullptr ? unit->getBleAddress() : std::string());
    lastHeadphonesConnectResult = result;
    headphonesChanged = true;
}

void MainViewController::onHeadphonesDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice>)
{
    if (result != ReturnValue::Ok)
        return;
    // The unit to let go comes from the slot, not from the callback's argument. If the middleware
    // refuses the release, the slot keeps its unit, so the two stay in step and no loss is
    // reported.
    const auto unit = lockHeadphones();
    if (!release(headphonesMiddleware, unit))
        return;
    autoConnect.reportDeviceLost(unit != nullptr ? unit->getBleAddress() : std::string());
    store(headphonesDevice, nullptr);
    host.setUpdateRequired(IKalvostarDevice::NVH, false);
    lastHeadphonesConnectResult = ReturnValue::Ok;
    headphonesChanged = true;
}

void MainViewController::onTransmitterConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> weakUnit)
{
    const auto unit = weakUnit.lock();
    // Cleared before any early return, so a failed connect does not leave it set.
    transmitterConnecting = false;
    // Stricter than for headphones: only Ok attaches a transmitter.
    if (result != ReturnValue::Ok || unit == nullptr || closing)
        return;
    const bool held = host.hasUnfinishedUpdate(*unit);
    if (!attach(transmitterMiddleware, transmitterDevice, unit, held))
        return;
    host.setUpdateRequired(IKalvostarDevice::NVTX, held);
    transmitterChanged = true;
    devicesMenuDirty = true;
}

void MainViewController::onTransmitterDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice>)
{
    if (result != ReturnValue::Ok)
        return;
    const auto unit = lockTransmitter();
    if (!release(transmitterMiddleware, unit))
        return;
    store(transmitterDevice, nullptr);
    host.setUpdateRequired(IKalvostarDevice::NVTX, false);
    transmitterChanged = true;
    // The last stored levels must not outlive the transmitter.
    clearStatus();
}

MainViewController::KalvostarDevice::Callback MainViewController::guarded(Handler handler) const
{
    // The callback holds a copy of gate and not this, so a unit may keep it for longer than the
    // controller lives.
    return [gate = gate, handler](ReturnValue result, std::weak_ptr<KalvostarDevice> unit)
    { gate->with([&](MainViewController& controller) { (controller.*handler)(result, std::move(unit)); }); };
}

bool MainViewController::dropHeadphonesOverBle()
{
    const auto unit = lockHeadphones();
    if (unit == nullptr || (unit->transportKind & IKalvostarDevice::bleTransport) == 0)
        return false;
    unit->disconnect();
    // Called directly with Ok, so the unit is released whatever disconnect() returned. True tells
    // the caller that a BLE unit was in use, not that the release succeeded.
    onHeadphonesDisconnected(ReturnValue::Ok, unit);
    return true;
}

void MainViewController::close()
{
    // Set before the gate closes, so a connect handler that starts in between returns without
    // attaching anything.
    closing = true;
    gate->close();
}

//==============================================================================
void MainViewController::storeStatus(const DeviceStatusRecord& record)
{
    const std::lock_guard lock(reportsLock);
    status = record;
}

MainViewController::DeviceStatusRecord MainViewController::getStatus() const
{
    const std::lock_guard lock(reportsLock);
    return status;
}

void MainViewController::clearStatus() { storeStatus(emptyStatus()); }

void MainViewController::storeBattery(const BatteryReport& report)
{
    const std::lock_guard lock(reportsLock);
    battery = report;
}

std::optional<MainViewController::BatteryReport> MainViewController::takeBattery()
{
    const std::lock_guard lock(reportsLock);
    // Empties the record, so each report is taken once; storeBattery replaces one not yet taken,
    // and only the newest is seen.
    return std::exchange(battery, std::nullopt);
}

//==============================================================================
void MainViewController::stopDeviceThreads()
{
    // Both threads are signalled before either is waited for, so they wind down side by side: two
    // that need 200 ms each take about 200 ms together, not 400.
    for (auto* middleware : {&headphonesMiddleware, &transmitterMiddleware})
        if (middleware->isDeviceThreadRunning())
            middleware->signalDeviceThreadStop();
    headphonesMiddleware.stopDeviceThread();
    transmitterMiddleware.stopDeviceThread();
}

void MainViewController::setWindowHidden(bool hidden)
{
    const auto headphones = lockHeadphones();
    const auto transmitter = lockTransmitter();
    // Taken after both units are fetched, so unitsLock and paceLock are never held together.
    const std::lock_guard lock(paceLock);
    windowHidden = hidden;
    for (const auto* unit : {&headphones, &transmitter})
        if (*unit != nullptr)
            paceNotifications(**unit);
}

bool MainViewController::isWindowHidden() const
{
    const std::lock_guard lock(paceLock);
    return windowHidden;
}

// Call with paceLock held, since windowHidden is read here; isWindowHidden() would lock the same
// mutex again. Only the idle pause depends on the window.
void MainViewController::paceNotifications(KalvostarDevice& unit) const
{
    unit.setNotificationIntervals(notificationPauseWithinRunMs, notificationPauseAfterRunMs,
                                  windowHidden ? hiddenNotificationIdlePauseMs : notificationIdlePauseMs);
}

bool MainViewController::attach(CommunicationMiddleware& middleware, std::weak_ptr<KalvostarDevice>& slot,
                                const std::shared_ptr<KalvostarDevice>& unit, bool held)
{
    // The unit in use is the one the middleware holds, also when it refuses
    // a change: the view never shows a unit that the middleware does not run.
    if (!middleware.setDevice(unit, held))
        return false;
    // One whose release the middleware refused earlier reports no more.
    if (const auto previous = store(slot, unit); previous != nullptr && previous != unit)
        previous->setNotificationsListener(nullptr);
    // Suppressing the start does not cover a thread still running from the previous unit, so it is
    // stopped here.
    if (held)
        middleware.stopDeviceThread();
    unit->setNotificationsListener(listener);
    const std::lock_guard lock(paceLock);
    paceNotifications(*unit);
    return true;
}

bool MainViewController::release(CommunicationMiddleware& middleware, const std::shared_ptr<KalvostarDevice>& unit)
{
    // On a refusal the listener stays, because the middleware still runs this unit and its reports
    // are still wanted.
    if (!middleware.setDevice(nullptr, false))
        return false;
    if (unit != nullptr)
        unit->setNotificationsListener(nullptr);
    return true;
}

} // namespace norvik
