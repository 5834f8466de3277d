/*
 * Keeps one unit's parameters in step with the views. A device thread makes timed passes under
 * middlewareLock: it sends pending writes, asks for due read-backs, ticks the unit, refreshes the
 * parameters and puts changed values into slots. A timer, or the owner's own timer, empties the
 * slots into onParameterChanged. Setters called from outside change the shared parameters directly
 * and leave the sending to the next pass. setDevice() swaps the unit with the thread stopped, and
 * stopping relies on abort flags that make lock waits give up, which startDeviceThread() has to
 * clear again.
 */
#include "views/connection/CommunicationMiddleware.h"

#include "ui/tables/CodeTexts.h"

#include <algorithm>
#include <exception>
#include <optional>

using namespace std::chrono_literals;
using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::ReturnValue;
using norvik::kalvostar::TimedMutex;
using norvik::kalvostar::TimedMutexLock;

namespace
{
constexpr int buttonConfigId = 27;
constexpr int powerId = 37;

// The returned functions hold the clock by reference, so it must outlive the lock built from them.
TimedMutex::Timing timingOf(norvik::Clock& clock)
{
    return {[&clock] { return clock.now(); },
            [&clock](int milliseconds) { clock.sleepFor(std::chrono::milliseconds(milliseconds)); }};
}

// The flags stay on the unit after the thread has ended, so each abort needs a matching call with
// false before the unit's locks are used normally again.
void setAbortFlags(CommunicationMiddleware::KalvostarDevice& unit, bool abort)
{
    unit.getTransportLock()->abort = abort;
    unit.getSessionLock()->abort = abort;
    if (abort)
        unit.abortPendingLocks();
    else
        unit.resumeLocks();
}
} // namespace

//==============================================================================
CommunicationMiddleware::DeviceThread::DeviceThread(CommunicationMiddleware& middleware, int period)
    : periodMs(period), owner(middleware),
      tickName("DeviceThread " + juce::String(deviceTypeName(middleware.deviceType))),
      worker(("DeviceThreadTick " + deviceTypeName(middleware.deviceType)), [this](auto& self) { run(self); })
{
}

CommunicationMiddleware::DeviceThread::~DeviceThread() { worker.stop(); }

void CommunicationMiddleware::DeviceThread::start() { worker.start(); }

bool CommunicationMiddleware::DeviceThread::isRunning() const { return worker.isRunning(); }

// This only makes lock waits give up; the loop itself ends through signalExit(), so a stop needs
// both calls.
void CommunicationMiddleware::DeviceThread::requestStop() { setInterruptFlags(true); }

void CommunicationMiddleware::DeviceThread::setInterruptFlags(bool interrupt)
{
    owner.middlewareLock.abort = interrupt;
    if (const auto unit = owner.lockedDevice())
        setAbortFlags(*unit, interrupt);
}

void CommunicationMiddleware::DeviceThread::signalExit() { worker.signalStop(); }

void CommunicationMiddleware::DeviceThread::log(const char* what) const { juce::Logger::writeToLog(tickName + what); }

void CommunicationMiddleware::DeviceThread::run(norvik::WorkerThread& self)
{
    log(" start");
    owner.tickCounter = 0;
    owner.lastTickResult = 0;

    for (;;)
    {
        if (self.shouldStop())
            break;
        const auto passStart = owner.clock.now();

        {
            // The strong pointer lives only for this block, so the unit is kept alive during a
            // pass but not during the pause after it.
            auto unit = owner.lockedDevice();
            if (unit == nullptr)
                return; // the unit is gone: nothing to say
            const TimedMutexLock locked(owner.middlewareLock);
            if (locked)
                owner.runLockedPass(*unit, self);
        }

        if (self.shouldStop())
            break;

        // The pause is what the pass has left of the period: with 100 ms, a pass of 30 ms leaves
        // 70, and one of 120 ms gives -20, so the next pass follows without a pause. After a USB
        // error the fixed wait applies instead, however long the pass took. periodMs is read anew
        // on each turn, so a change takes effect without a restart.
        const auto wait = owner.lastTickResult.load() == toInt(ReturnValue::UsbGap9Error)
                              ? std::chrono::milliseconds(usbErrorWaitMs)
                              : std::chrono::milliseconds(periodMs.load()) - owner.clock.millisecondsSince(passStart);
        if (wait > 0ms && !owner.pacer.pause(self, wait))
            break;
        if (self.shouldStop())
            break;
        // Counts turns, not successful ticks: a turn whose lock wait failed or whose pass threw is
        // counted too.
        ++owner.tickCounter;
    }
    log(" exiting ok");
}

//==============================================================================
CommunicationMiddleware::CommunicationMiddleware(int type, int period, norvik::Clock& c, ThreadPacer& p)
    : clock(c), pacer(p), middlewareLock(timingOf(c)), deviceType(type),
      tickPeriodMs(period < minTickPeriodMs ? minTickPeriodMs : period)
{
    guiSlots.fill(ParamValue(0.0f));
    deviceThread = std::make_unique<DeviceThread>(*this, tickPeriodMs);
}

CommunicationMiddleware::~CommunicationMiddleware()
{
    {
        // A pass may still be publishing at this point. Setting the flag and stopping the timer
        // under slotLock ensures that startHandOver() cannot start the timer again afterwards.
        const std::lock_guard guard(slotLock);
        handOverStopped = true;
        stopTimer();
    }
    stopDeviceThread();
    {
        // A thread that outlasted the stop wait finds no unit on its next turn and returns from
        // run().
        const std::lock_guard guard(pointerGuard);
        device.reset();
        sharedParams.reset();
    }
    // Joins a thread that did not end within the stop wait; its lock waits
    // give up at once, so its pass ends soon.
    deviceThread.reset();
}

// The member is a weak reference, so callers must test the result for null and keep it for as long
// as they use the unit.
std::shared_ptr<CommunicationMiddleware::KalvostarDevice> CommunicationMiddleware::lockedDevice() const
{
    const std::lock_guard guard(pointerGuard);
    return device.lock();
}

std::shared_ptr<CommunicationMiddleware::SharedParams> CommunicationMiddleware::lockedParams() const
{
    const std::lock_guard guard(pointerGuard);
    return sharedParams;
}

std::shared_ptr<CommunicationMiddleware::SharedParams>
CommunicationMiddleware::makeSharedParams(std::shared_ptr<norvik::kalvostar::SessionAPI> session)
{
    auto bundle = std::make_shared<SessionParams>(std::move(session));
    // The pointer leads to params but shares ownership of the whole bundle, so the session given
    // to the bundle is held as long as someone holds the parameters.
    return {bundle, &bundle->params};
}

std::shared_ptr<CommunicationMiddleware::SharedParams> CommunicationMiddleware::getSharedParams() const
{
    return lockedParams();
}

//==============================================================================
void CommunicationMiddleware::runLockedPass(KalvostarDevice& unit, norvik::WorkerThread& thread)
{
    // Read under middlewareLock, which setDevice holds while it replaces the map.
    const auto params = lockedParams();
    try
    {
        if (params != nullptr)
        {
            // A value the parameter layer refuses is dropped there with a log
            // line, so it never holds up later writes or ticks.
            params->flushPendingWrites();
            processReadBackQueue(*params);
        }

        // The unit is ticked even when it has no parameters. If the tick throws, lastTickResult
        // keeps its former value.
        lastTickResult = toInt(unit.tick());

        // A stop requested during the tick skips the refresh, so the thread ends sooner.
        if (thread.shouldStop() || params == nullptr)
            return;
        params->refreshFromDevice();
        publishChangedParameters(*params);
    }
    catch (const std::exception&)
    {
        // The driver's and the parameter layer's errors end only this pass.
    }
}

// Each pass lowers a request's count by one until it is 0; the pass that finds it at 0 asks for
// the read and removes the request.
void CommunicationMiddleware::processReadBackQueue(SharedParams& params)
{
    const std::lock_guard guard(readBackLock);
    for (auto request = readBackQueue.begin(); request != readBackQueue.end();)
    {
        if (request->ticksToWait > 0)
        {
            --request->ticksToWait;
            ++request;
        }
        else
        {
            params.requestRead(request->paramId);
            request = readBackQueue.erase(request);
        }
    }
}

void CommunicationMiddleware::publishChangedParameters(SharedParams& params)
{
    params.forEachEntry(
        [this](int id, SharedParams::Entry& entry)
        {
            // A value waiting to be written stays unpublished, so the views
            // never get the unit's old value back over what the user just set.
            if (!entry.changed || entry.pendingWrite)
                return;
            // An id outside the slots is not handed over, yet its changed mark is cleared below. A
            // slot holds only the newest value, so several changes between two hand-overs reach
            // the views as one.
            if (id >= 0 && id < slotCount)
            {
                const std::lock_guard guard(slotLock);
                guiSlots[static_cast<size_t>(id)] = entry.value;
                slotDirty[static_cast<size_t>(id)] = true;
                startHandOver();
            }
            entry.changed = false;
        });
}

// Call with slotLock held. A running timer is left alone because starting it again would reset its
// countdown, and frequent changes could then put off the hand-over again and again.
void CommunicationMiddleware::startHandOver()
{
    if (!handOverStopped && !handedOverByOwner && !isTimerRunning())
        startTimer(handOverPeriodMs);
}

// From the first call on the owner's timer does the work and startHandOver() leaves the own timer
// off. The lock is released before the values are handed over, since that step takes it again for
// each slot.
void CommunicationMiddleware::handOverFromOwnerTimer()
{
    {
        const std::lock_guard guard(slotLock);
        handedOverByOwner = true;
        stopTimer();
    }
    handOverWaitingValues();
}

void CommunicationMiddleware::setHandOverPeriod(int periodMs)
{
    const std::lock_guard guard(slotLock);
    handOverPeriodMs = periodMs;
    // An idle timer is not started here; it takes the new period at its next start.
    if (isTimerRunning())
        startTimer(periodMs);
}

void CommunicationMiddleware::timerCallback()
{
    handOverWaitingValues();
    // Stops only when nothing came in meanwhile: a value published from now on starts it again.
    const std::lock_guard guard(slotLock);
    // Without a callback the timer stops even though slots are still dirty. Their values stay
    // there, and the next one published starts it again.
    if (!onParameterChanged || std::none_of(slotDirty.begin(), slotDirty.end(), [](bool dirty) { return dirty; }))
        stopTimer();
}

void CommunicationMiddleware::handOverWaitingValues()
{
    if (!onParameterChanged)
        return;
    for (int id = 0; id < slotCount; ++id)
    {
        std::optional<ParamValue> value;
        {
            // The mark is cleared together with taking the value, so a newer value that arrives
            // during the callback marks the slot again and is not lost.
            const std::lock_guard guard(slotLock);
            if (slotDirty[static_cast<size_t>(id)])
            {
                slotDirty[static_cast<size_t>(id)] = false;
                value = guiSlots[static_cast<size_t>(id)];
            }
        }
        // Called without slotLock, so the callback may itself call setParameter(), which takes
        // that lock.
        if (value)
            onParameterChanged(id, std::move(*value));
    }
}

//==============================================================================
bool CommunicationMiddleware::setDevice(std::shared_ptr<KalvostarDevice> newDevice, bool suppressStart)
{
    // One attachment runs at a time, from the swap of the unit to the start of its thread.
    const std::lock_guard attaching(attachMutex);
    std::optional<TimedMutexLock> locked;
    locked.emplace(middlewareLock);
    if (!*locked)
    {
        // A pass has held the lock for 2 s: stop the thread, whose lock waits
        // then give up, and try once more once it has ended.
        stopDeviceThread();
        locked.reset();
        locked.emplace(middlewareLock);
        if (!*locked)
        {
            juce::Logger::writeToLog(deviceThread->getTickName() + " busy: unit not changed");
            return false;
        }
    }

    {
        const std::lock_guard guard(pointerGuard);
        device = newDevice;
    }
    // With middlewareLock held no pass is at work, so the thread is pausing, between passes or
    // waiting for that lock, and the abort flag ends such a wait.
    stopDeviceThread();

    // Each attached unit gets a new parameter map. It stays null for a null unit, or when the
    // session or its impl is missing.
    std::shared_ptr<SharedParams> params;
    if (newDevice != nullptr)
        if (const auto session = newDevice->getSessionAPI(); session != nullptr && session->impl != nullptr)
            params = makeSharedParams(session);
    {
        const std::lock_guard guard(pointerGuard);
        sharedParams = params;
    }

    bool suppressed = suppressStart;
    if (params != nullptr)
    {
        // The first values are read here on the caller's thread, so they are ready for the views
        // before the device thread makes a pass.
        params->refreshFromDevice();
        publishChangedParameters(*params);
    }
    else
    {
        // Without parameters the thread is not started, whatever the caller asked for, but the
        // call still returns true. Passing null is thus the way to detach a unit.
        suppressed = true;
    }
    // Remembered for resume(), which must not start a thread that was held back here.
    startSuppressed = suppressed;
    deviceThread->periodMs = tickPeriodMs;
    // middlewareLock is still held, so the new thread's first pass has to wait until this method
    // returns.
    if (!suppressed)
        startDeviceThread();
    return true;
}

void CommunicationMiddleware::setParameter(int paramId, const ParamValue& value)
{
    const auto params = lockedParams();
    if (params == nullptr)
        return;
    // The value is only stored here; flushPendingWrites() sends it in a later pass. Without
    // parameters it is dropped.
    params->setParameter(paramId, value);
    // After the entry is marked pending, a pass publishes nothing more of it
    // until the write has gone out; what it published before is dropped here.
    if (paramId >= 0 && paramId < slotCount)
    {
        const std::lock_guard guard(slotLock);
        slotDirty[static_cast<size_t>(paramId)] = false;
    }
}

// The text is stored as a string value. A refusal by the parameter layer ends in a log line, so
// the caller gets no sign of it.
void CommunicationMiddleware::setLocalParameter(int paramId, const std::string& text)
{
    if (const auto params = lockedParams())
    {
        try
        {
            params->setLocalParameter(paramId, ParamValue(text));
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog(deviceThread->getTickName() + ": local value of parameter " +
                                     juce::String(paramId) + " not stored: " + e.what());
        }
    }
}

void CommunicationMiddleware::setParameterByName(const std::string& name, const std::string& text)
{
    if (const auto params = lockedParams())
    {
        try
        {
            params->setByName(name, ParamValue(text));
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog(deviceThread->getTickName() + ": value of \"" + juce::String(name) +
                                     "\" not stored: " + e.what());
        }
    }
}

// The -1 given when there are no parameters lies outside the slots, so passing it on to
// setParameter() touches no slot.
int CommunicationMiddleware::getParamId(const std::string& name) const
{
    const auto params = lockedParams();
    return params != nullptr ? params->getParamId(name) : -1;
}

void CommunicationMiddleware::requestRead(int paramId)
{
    if (const auto params = lockedParams())
        params->requestRead(paramId);
}

void CommunicationMiddleware::refreshButtonConfig()
{
    if (lockedParams() == nullptr)
        return;
    const std::lock_guard guard(readBackLock);
    // With a count of 1 the next pass only lowers it to 0 and then ticks; the pass after that asks
    // for the read. The unit thus gets one tick in between.
    readBackQueue.push_back({buttonConfigId, 1});
}

void CommunicationMiddleware::clearReadBackQueue()
{
    const std::lock_guard guard(readBackLock);
    readBackQueue.clear();
}

//==============================================================================
bool CommunicationMiddleware::waitForTicks(unsigned count, unsigned timeoutMs)
{
    // Compared by sum, not difference: a thread restarted meanwhile counts from 0 again.
    const auto target = tickCounter.load() + count;
    const auto start = clock.now();
    // The counter is polled in 5 ms steps and looked at before the time, so a target reached at
    // the last moment still counts. If no thread is running, a count above 0 waits out the whole
    // timeout.
    for (;;)
    {
        if (tickCounter.load() >= target)
            return true;
        if (clock.millisecondsSince(start) >= std::chrono::milliseconds(timeoutMs))
            return false;
        clock.sleepFor(5ms);
    }
}

bool CommunicationMiddleware::isDeviceThreadRunning() const { return deviceThread->isRunning(); }

void CommunicationMiddleware::startDeviceThread()
{
    const std::lock_guard control(threadControl);
    if (deviceThread->isRunning())
        return;
    // Flags left from the last stop would make the new thread's lock waits give up, so they are
    // cleared before it starts.
    middlewareLock.abort = false;
    if (const auto unit = lockedDevice())
        setAbortFlags(*unit, false);
    deviceThread->start();
}

void CommunicationMiddleware::stopDeviceThread()
{
    const std::lock_guard control(threadControl);
    if (deviceThread->isRunning())
    {
        juce::Logger::writeToLog(deviceThread->getTickName() + " want to stop");
        // The lock waits are released first, then the loop is told to end. The wait below polls
        // instead of joining, so a thread stuck in a driver call delays the caller by about
        // stopWaitMs at most and may still be running on return.
        deviceThread->requestStop();
        deviceThread->signalExit();
        const auto start = clock.now();
        while (deviceThread->isRunning() && clock.millisecondsSince(start) < std::chrono::milliseconds(stopWaitMs))
            clock.sleepFor(1ms);
        if (deviceThread->isRunning())
            juce::Logger::writeToLog(deviceThread->getTickName() + " did NOT stop within " + juce::String(stopWaitMs) +
                                     " ms - still running");
    }
    // Done even if no thread was running, so neither an old error nor a queued read-back carries
    // over to the next unit.
    lastTickResult = 0;
    clearReadBackQueue();
}

// Only asks for the stop and returns at once; stopDeviceThread() is the call that waits for it.
void CommunicationMiddleware::signalDeviceThreadStop()
{
    if (!deviceThread->isRunning())
        return;
    deviceThread->requestStop();
    deviceThread->signalExit();
}

// The hand-over timer is ended before the thread, as in the destructor, because the last pass may
// still publish values.
void CommunicationMiddleware::stop()
{
    {
        const std::lock_guard guard(slotLock);
        handOverStopped = true;
        stopTimer();
    }
    stopDeviceThread();
}

void CommunicationMiddleware::resume()
{
    // An upload still open over USB is ended before the device thread goes back to ticking the
    // unit.
    if (isDeviceConnectedViaUSB())
        if (const auto unit = lockedDevice())
            unit->stopUpload();
    // This also leaves the meters as they are.
    if (startSuppressed)
        return;
    startDeviceThread();
    setMeters(true);
}

//==============================================================================
bool CommunicationMiddleware::isDeviceConnected() const
{
    const auto unit = lockedDevice();
    return unit != nullptr && unit->isConnected();
}

bool CommunicationMiddleware::isDeviceConnectedViaUSB() const
{
    const auto unit = lockedDevice();
    return unit != nullptr && unit->isConnected() && unit->getActiveTransport() == IKalvostarDevice::usbTransport;
}

norvik::kalvostar::DeviceInfoRecord CommunicationMiddleware::getDeviceInfo() const
{
    // Without a unit the caller gets a default record with only the type filled in, so a returned
    // record does not prove that a unit is there.
    if (const auto unit = lockedDevice())
        return unit->getDeviceInfo();
    norvik::kalvostar::DeviceInfoRecord empty;
    empty.deviceType = IKalvostarDevice::NVH;
    return empty;
}

// Like the other calls that are simply passed on to the unit, this runs on the caller's thread
// without middlewareLock, so it can overlap a pass.
void CommunicationMiddleware::setMeters(bool on)
{
    if (const auto unit = lockedDevice())
        unit->setMeters(on);
}

void CommunicationMiddleware::setUwbRegion(int region, int value)
{
    if (const auto unit = lockedDevice())
        unit->setUwbRegion(region, value);
}

bool CommunicationMiddleware::setUwbConfig(const std::string& config)
{
    const auto unit = lockedDevice();
    // False means either that there is no unit or that the unit refused the configuration.
    return unit != nullptr && unit->setUwbConfig(config);
}

std::string CommunicationMiddleware::identify()
{
    const auto unit = lockedDevice();
    return unit != nullptr ? unit->identify() : std::string();
}

void CommunicationMiddleware::identifyOff()
{
    if (const auto unit = lockedDevice())
        unit->identifyOff();
}

void CommunicationMiddleware::factoryReset()
{
    // Stopped first so that no pass talks to the unit while it resets. The thread is not started
    // again here.
    stopDeviceThread();
    if (const auto unit = lockedDevice())
        unit->factoryReset();
}

// Reports the value straight to the callback, on the caller's thread and without the slots, so it
// does not depend on another pass or timer turn. It does nothing if the parameters have no such
// entry.
void CommunicationMiddleware::reportPowerOff()
{
    const auto params = lockedParams();
    if (params == nullptr || !params->find(powerId).has_value() || !onParameterChanged)
        return;
    onParameterChanged(powerId, ParamValue(int32_t{0}));
}

int CommunicationMiddleware::startFWUpdate(const juce::String& filePath, int uploadKind, bool skipProbe)
{
    // The path is tested as text first, because juce::File expects an absolute path and asserts on
    // a relative one in debug builds.
    if (filePath.isEmpty() || !juce::File::isAbsolutePath(filePath) || !juce::File(filePath).existsAsFile())
        return noSuchFile;
    if (!isDeviceConnectedViaUSB())
        return notConnectedOverUsb;

    setMeters(false);
    // The first count may only end a turn already under way; the second covers a whole turn begun
    // after the meters went off. With the counter at 7 it waits for 9. A timeout is accepted and
    // the update goes on.
    waitForTicks(2, 500);
    stopDeviceThread();

    // Looked up again because the unit may have gone during the waits above. A refusal from here
    // on leaves the thread stopped and the meters off; resume() turns them on again unless the
    // start is suppressed.
    const auto unit = lockedDevice();
    if (unit == nullptr)
        return notConnectedOverUsb;
    if (!skipProbe && !unit->probeResponsive())
        return deviceNotResponding;
    unit->startUpload(juce::File(filePath), uploadKind);
    return uploadStarted;
}
