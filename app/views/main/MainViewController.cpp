/*
 * Decides what a connect result means for a unit and carries out its attaching and releasing. The
 * static checks turn versions and results into yes or no; their answer reaches the attach calls as
 * the held flag. Headphones and transmitter share one private attach and one release, which differ
 * only in the middleware passed in. The pace of a unit's notifications depends on whether the
 * window is hidden, a state that attaching and hiding both use under one lock.
 */
#include "views/main/MainViewController.h"

#include "protocol/SharedParams.h"

namespace norvik
{

namespace
{

// Every value the unit is read for goes to the window once after a unit is
// attached, also one equal to the bytes a map starts with (a mode of 0,
// "Analog"), which a pass never reports as changed. Published after the next
// pass, it is the unit's value by then. Messages that only notifications fill
// ("power") hold no state of the unit and stay out.
void handOverEveryReadValue(CommunicationMiddleware& middleware)
{
    const auto params = middleware.getSharedParams();
    if (params == nullptr)
        return;
    params->forEachEntry(
        [](int, kalvostar::SharedParams::Entry& entry)
        {
            const auto& message = entry.param.getDescriptor();
            // A pending write keeps the user's value; overwriting it here would replace it with
            // what the unit last reported.
            if (entry.pendingWrite || !entry.param.isReadable() || !(message.inTick() || message.atConnect()))
                return;
            entry.value = entry.param.get();
            entry.changed = true;
        });
}

} // namespace

MainViewController::MainViewController(CommunicationMiddleware& headphones, CommunicationMiddleware& transmitter)
    : headphonesMiddleware(headphones), transmitterMiddleware(transmitter)
{
}

bool MainViewController::isAttachable(ReturnValue result)
{
    return result == ReturnValue::Ok || result == ReturnValue::FirmwareUpdateRequired ||
           result == ReturnValue::InitialStateReadFailed;
}

bool MainViewController::hasApiMismatch(KalvostarDevice& unit)
{
    // Without a session there is nothing to compare, so this counts as a mismatch before the
    // version is even asked for.
    if (unit.getSessionAPI() == nullptr)
        return true;
    const auto v = unit.getVersion();
    // A target of 0.0 is not compared, whatever its patch: 0.0.5 against 1.2.3 is no mismatch,
    // while 1.2.4 against 1.2.3 is one.
    if (v.targetMajor == 0 && v.targetMinor == 0)
        return false;
    return v.targetMajor != v.apiMajor || v.targetMinor != v.apiMinor || v.targetPatch != v.apiPatch;
}

bool MainViewController::holdsHeadphones(bool unfinishedUpdate, bool apiMismatch, bool updateCheckEnabled,
                                         ReturnValue result)
{
    return ((unfinishedUpdate || apiMismatch) && updateCheckEnabled) || result == ReturnValue::FirmwareUpdateRequired;
}

void MainViewController::attachHeadphones(const std::shared_ptr<KalvostarDevice>& unit, bool held,
                                          NotificationsListener* listener)
{
    attach(headphonesMiddleware, unit, held, listener);
}

void MainViewController::attachTransmitter(const std::shared_ptr<KalvostarDevice>& unit, bool held,
                                           NotificationsListener* listener)
{
    attach(transmitterMiddleware, unit, held, listener);
}

void MainViewController::releaseHeadphones(const std::shared_ptr<KalvostarDevice>& unit)
{
    release(headphonesMiddleware, unit);
}

void MainViewController::releaseTransmitter(const std::shared_ptr<KalvostarDevice>& unit)
{
    release(transmitterMiddleware, unit);
}

void MainViewController::stopDeviceThreads()
{
    for (auto* middleware : {&headphonesMiddleware, &transmitterMiddleware})
        if (middleware->isDeviceThreadRunning())
            middleware->signalDeviceThreadStop();
    headphonesMiddleware.stopDeviceThread();
    transmitterMiddleware.stopDeviceThread();
}

void MainViewController::setWindowHidden(bool hidden, const std::shared_ptr<KalvostarDevice>& headphones,
                                         const std::shared_ptr<KalvostarDevice>& transmitter)
{
    const std::lock_guard lock(paceLock);
    windowHidden = hidden;
    for (const auto* unit : {&headphones, &transmitter})
        if (*unit != nullptr)
            paceNotifications(**unit);
}

void MainViewController::paceNotifications(KalvostarDevice& unit) const
{
    // Only the idle pause changes, from 10 ms to 250 ms in a hidden window; the pauses within and
    // after a run stay at 5 and 10 ms.
    unit.setNotificationIntervals(notificationPauseWithinRunMs, notificationPauseAfterRunMs,
                                  windowHidden ? hiddenNotificationIdlePauseMs : notificationIdlePauseMs);
}

// The unit must not be null, unlike in release. The middleware gets it first, because the entries
// marked next are those of its shared parameters. The pace is set last and under the lock, so a
// unit attached while the window is being hidden or shown ends up with the current pace.
void MainViewController::attach(CommunicationMiddleware& middleware, const std::shared_ptr<KalvostarDevice>& unit,
                                bool held, NotificationsListener* listener)
{
    middleware.setDevice(unit, held);
    handOverEveryReadValue(middleware);
    if (held)
        middleware.stopDeviceThread();
    unit->setNotificationsListener(listener);
    const std::lock_guard lock(paceLock);
    paceNotifications(*unit);
}

void MainViewController::release(CommunicationMiddleware& middleware, const std::shared_ptr<KalvostarDevice>& unit)
{
    // The listener goes first, while the unit is still at hand, and only then does the middleware
    // drop it.
    if (unit != nullptr)
        unit->setNotificationsListener(nullptr);
    middleware.setDevice(nullptr, false);
}

} // namespace norvik
