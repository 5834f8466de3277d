#pragma once

#include "devices/KalvostarDevice.h"
#include "interfaces/DeviceRecords.h"
#include "interfaces/TimedMutex.h"
#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"
#include "protocol/ParamValue.h"
#include "protocol/SharedParams.h"
#include "versions/ParameterIds.h"
#include "views/connection/ThreadPacer.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The parameter service between the views and the unit of one device type.
// Its device thread writes what the views set, runs one exchange with the
// unit per pass and collects what changed there; the changed values come
// back to the views through onParameterChanged, called by a 20 ms timer on
// the message thread. The timer runs only while a changed value waits, so an
// idle unit never wakes the message thread. Operations that must not overlap a pass (meters, UWB
// settings, identify, factory reset, the start of a firmware upload) go
// through here too.
class CommunicationMiddleware : public juce::Timer
{
public:
    using ParamValue = norvik::kalvostar::ParamValue;
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;
    using SharedParams = norvik::kalvostar::SharedParams;

    // Parameter ids 0 to 57 each have a slot that carries their value to the views.
    static constexpr int slotCount = 58;
    static_assert(slotCount == norvik::asInt(norvik::ParameterId::last) + 1);
    static constexpr int minTickPeriodMs = 20;
    static constexpr int timerPeriodMs = 20;
    static constexpr int usbErrorWaitMs = 1500;
    static constexpr int stopWaitMs = 300;

    // What startFWUpdate answers.
    enum FWUpdateStart : int
    {
        uploadStarted = 0,
        noSuchFile = 1,
        notConnectedOverUsb = 2,
        deviceNotResponding = 3,
    };

    struct ReadBackRequest
    {
        int paramId;
        int ticksToWait;
    };

    class DeviceThread;

    // The device thread is made here but starts only when a unit is attached.
    CommunicationMiddleware(int deviceType, int tickPeriodMs, norvik::Clock& clock = norvik::systemClock(),
                            ThreadPacer& pacer = ThreadPacer::real());
    ~CommunicationMiddleware() override;

    CommunicationMiddleware(const CommunicationMiddleware&) = delete;
    CommunicationMiddleware& operator=(const CommunicationMiddleware&) = delete;

    // Called on the message thread for every changed parameter; set it before
    // the first unit is attached. Its result is ignored.
    std::function<bool(int paramId, ParamValue value)> onParameterChanged;

    // Attaches a unit (or detaches with null), builds its parameter map and
    // starts the device thread unless suppressStart or the unit has no
    // parameter API. False when a pass held on for too long: the unit in use
    // is then still the one before.
    bool setDevice(std::shared_ptr<KalvostarDevice> newDevice, bool suppressStart);

    // The value is written to the unit at the next pass. A value of the unit
    // still waiting for the views is dropped: it is older than this one.
    void setParameter(int paramId, const ParamValue& value);
    // The text is stored and handed to the views at the next pass; it is not written.
    void setLocalParameter(int paramId, const std::string& text);
    void setParameterByName(const std::string& name, const std::string& text);
    // -1 without a map or for a name outside it.
    int getParamId(const std::string& name) const;
    // The next pass reads the parameter from the unit.
    void requestRead(int paramId);
    // "button_config" is read again by the second pass from now.
    void refreshButtonConfig();
    // The map of the attached unit, kept alive by the caller (with the
    // session whose buffers its entries point into); null without one.
    std::shared_ptr<SharedParams> getSharedParams() const;

    // True once `count` more passes have finished; polls every 5 ms, false after timeoutMs.
    bool waitForTicks(unsigned count, unsigned timeoutMs);
    int getLastTickResult() const { return lastTickResult.load(); }

    void startDeviceThread();
    // Asks the thread to stop and waits up to 300 ms; a thread still busy
    // ends by itself at its next stop check.
    void stopDeviceThread();
    // Asks the thread to stop without waiting.
    void signalDeviceThreadStop();
    // Stops the timer and the device thread (the owner's shutdown).
    void stop();
    // After a firmware upload: ends the upload over USB, then starts the
    // thread and the meters again unless the unit's start is suppressed.
    void resume();
    // The hand-over timer's period (timerPeriodMs); the main view slows it
    // while its window is hidden and nothing is shown.
    void setHandOverPeriod(int periodMs);
    // For an owner whose own timer runs at the hand-over period: hands over
    // now, and from now on only when called, so that one timer wakes the
    // message thread instead of one per middleware.
    void handOverFromOwnerTimer();

    bool isDeviceConnected() const;
    bool isDeviceConnectedViaUSB() const;
    norvik::kalvostar::DeviceInfoRecord getDeviceInfo() const;

    void setMeters(bool on);
    void setUwbRegion(int region, int value);
    bool setUwbConfig(const std::string& config);
    std::string identify();
    void identifyOff();
    // Stops the thread, sends the reset and disconnects the unit; the thread stays stopped.
    void factoryReset();
    // Hands the views "power" = 0 on the calling thread, when the unit's API has "power".
    void reportPowerOff();

    // Checks the file and the unit, stops the thread and starts sending the
    // file with the device's upload thread; see FWUpdateStart.
    int startFWUpdate(const juce::String& filePath, int uploadKind, bool skipProbe);

    bool isDeviceThreadRunning() const;

    void timerCallback() override;

private:
    friend class DeviceThread;

    // A map's entries point into its session's message buffers: the map
    // holds the session, so that a unit that drops its session (a disconnect
    // before the owner detaches it) leaves no entry pointing at freed bytes.
    struct SessionParams
    {
        explicit SessionParams(std::shared_ptr<norvik::kalvostar::SessionAPI> s)
            : session(std::move(s)), params(session->impl->getParamIds(), session->impl->getParams())
        {
        }

        std::shared_ptr<norvik::kalvostar::SessionAPI> session;
        SharedParams params;
    };
    static std::shared_ptr<SharedParams> makeSharedParams(std::shared_ptr<norvik::kalvostar::SessionAPI> session);

    std::shared_ptr<KalvostarDevice> lockedDevice() const;
    std::shared_ptr<SharedParams> lockedParams() const;
    // The part of a pass that runs under middlewareLock.
    void runLockedPass(KalvostarDevice& unit, norvik::WorkerThread& thread);
    void processReadBackQueue(SharedParams& params);
    void publishChangedParameters(SharedParams& params);
    // With slotLock held: the hand-over timer runs (unless the owner stopped it or hands over itself).
    void startHandOver();
    void handOverWaitingValues();
    void clearReadBackQueue();

    norvik::Clock& clock;
    ThreadPacer& pacer;

    std::unique_ptr<DeviceThread> deviceThread;
    // Serialises starting and stopping the thread: the message thread and the
    // connect queue's worker both do.
    std::mutex threadControl;

    // Also taken around starting and stopping the hand-over timer, so that a
    // value published while the timer stops is never left waiting.
    std::mutex slotLock;
    std::array<bool, slotCount> slotDirty{};
    std::array<ParamValue, slotCount> guiSlots;
    int handOverPeriodMs = timerPeriodMs;
    bool handOverStopped = false;
    bool handedOverByOwner = false;

    norvik::kalvostar::TimedMutex middlewareLock;
    // Serialises setDevice callers, so that they never meet on middlewareLock,
    // whose attempts give up at once while the thread is stopped.
    std::mutex attachMutex;
    // Guards the two pointers for a copy or a swap; replaced only with
    // middlewareLock held too.
    mutable std::mutex pointerGuard;
    std::weak_ptr<KalvostarDevice> device;
    std::shared_ptr<SharedParams> sharedParams;

    const int deviceType;
    const int tickPeriodMs;
    std::atomic<uint64_t> tickCounter{0};

    std::mutex readBackLock;
    std::vector<ReadBackRequest> readBackQueue;

    std::atomic<int> lastTickResult{0};
    std::atomic<bool> startSuppressed{false};
};

// The thread that keeps one unit's parameters in step ("DeviceThreadTick " +
// device type name). Owned by its middleware; stopped by signal and join.
class CommunicationMiddleware::DeviceThread
{
public:
    DeviceThread(CommunicationMiddleware& owner, int periodMs);
    ~DeviceThread();

    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    void start();
    bool isRunning() const;
    // Makes every lock attempt of a running pass give up at once.
    void requestStop();
    // Sets or clears the abort flags that requestStop sets.
    void setInterruptFlags(bool interrupt);
    // Ends the thread's wait and asks it to exit at its next stop check.
    void signalExit();
    const juce::String& getTickName() const noexcept { return tickName; }

    std::atomic<int> periodMs;

private:
    void run(norvik::WorkerThread& self);
    void log(const char* what) const;

    CommunicationMiddleware& owner;
    const juce::String tickName;
    // Last: joined before the members it uses go.
    norvik::WorkerThread worker;
};
