/*
 * Gives device tests a simulated unit to talk to, and ways to wait for, record and block work that
 * runs on other threads. A test builds a unit, lets the device report into the recording listener,
 * and then waits for a transfer event or polls a condition before reading copies of what was
 * recorded. One mutex guards the listener's lists and counter, so reports and reads may come from
 * different threads. The lock holder covers the opposite case, where a test needs a mutex to be
 * taken already while it calls the device.
 */
#pragma once

#include "devices/KalvostarDevice.h"
#include "interfaces/TimedMutex.h"
#include "norvik/WorkerThread.h"
#include "sim-transports/SimTransport.h"
#include "sim/SimulatedUnit.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvik::kalvostar::testing
{

// Each unit gets the same serial number, so two units from here can't be told apart by it. A kind
// other than Headphones is named "NV TX".
inline std::shared_ptr<sim::SimulatedUnit> makeUnit(sim::DeviceKind kind = sim::DeviceKind::Headphones,
                                                    sim::FirmwareApi api = {1, 1, 11})
{
    sim::UnitConfig config;
    config.kind = kind;
    config.firmwareApi = api;
    config.serialNumber = "SN-0042";
    config.productName = kind == sim::DeviceKind::Headphones ? "NVH" : "NV TX";
    config.regulatoryRegion = 3;
    return std::make_shared<sim::SimulatedUnit>(config);
}

// Polls until the condition holds or `patience` has passed (only a hang takes that long).
inline bool eventually(const std::function<bool()>& condition, std::chrono::seconds patience = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition is tested before the deadline, so it runs at least once even with zero
    // patience, and one that turns true during the last sleep still counts as success.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The fields stand in the order of transferProgress's arguments; the listener fills them by
// position, so reordering them would mix up values.
struct ProgressEvent
{
    int event = 0;
    int deviceType = 0;
    bool ok = false;
    std::string name;
    uint32_t size = 0;
    float progress = 0.0f;
    float rate = 0.0f;
};

// Records what reaches the application's listener; safe from any thread.
class RecordingListener : public IKalvostarDeviceNotificationsListener
{
public:
    void statusReceived(IKalvostarDevice*, const DeviceStatusRecord&) override { count(); }
    void batteryStatusReceived(IKalvostarDevice*, int, bool, bool, bool) override { count(); }
    void uwbRssiReceived(IKalvostarDevice*, int) override { count(); }
    void deviceEventReceived(IKalvostarDevice*, const int*) override { count(); }
    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        // Called before the change is stored and before the lock is taken, so the callback may use
        // this recorder without deadlock but doesn't find the current change in it yet.
        if (onParameter)
            onParameter();
        const std::lock_guard lock(mutex);
        parameters.push_back(key + "=" + value);
        ++calls;
    }
    void transferProgress(int event, int deviceType, bool ok, const std::string& name, uint32_t size, float progress,
                          float rate) override
    {
        {
            const std::lock_guard lock(mutex);
            transfers.push_back({event, deviceType, ok, name, size, progress, rate});
            ++calls;
        }
        // Only transfers signal waiters; other reports just raise the call count, so waitFor can't
        // be used for them.
        changed.notify_all();
    }
    void gapLogReceived(IKalvostarDevice*, const std::string&) override { count(); }
    void gapFileUploadFinished(IKalvostarDevice*) override { count(); }

    std::vector<ProgressEvent> events() const
    {
        const std::lock_guard lock(mutex);
        return transfers;
    }
    std::vector<ProgressEvent> eventsOf(int event) const
    {
        // Takes no lock here because events() locks the non-recursive mutex itself; the matches
        // keep their order of arrival.
        std::vector<ProgressEvent> out;
        for (const auto& e : events())
            if (e.event == event)
                out.push_back(e);
        return out;
    }
    std::vector<std::string> parameterChanges() const
    {
        const std::lock_guard lock(mutex);
        return parameters;
    }
    void clear()
    {
        const std::lock_guard lock(mutex);
        transfers.clear();
        parameters.clear();
        calls = 0;
    }
    int callCount() const
    {
        const std::lock_guard lock(mutex);
        return calls;
    }
    // Waits (at most 10 s) until an event of this kind has arrived.
    bool waitFor(int event)
    {
        std::unique_lock lock(mutex);
        // Events already recorded count too, so this returns at once for an earlier one. Call
        // clear() first to wait for a new one.
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&]
                                {
                                    for (const auto& e : transfers)
                                        if (e.event == event)
                                            return true;
                                    return false;
                                });
    }

    // Runs at the start of every parameterChanged, outside the listener's lock.
    std::function<void()> onParameter;

private:
    void count()
    {
        const std::lock_guard lock(mutex);
        ++calls;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<ProgressEvent> transfers;
    std::vector<std::string> parameters;
    int calls = 0;
};

// Holds a TimedMutex on a thread of its own until destroyed, with the mutex's
// abort flag set so that attempts from other threads fail at once.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(TimedMutex& m)
        : mutex(m), holder("test lock holder",
                           [this](norvik::WorkerThread& self)
                           {
                               const TimedMutexLock lock(mutex);
                               {
                                   const std::lock_guard guard(flag);
                                   held = true;
                               }
                               heldSignal.notify_all();
                               // Keeps the lock in scope until waitFor returns false; leaving the
                               // lambda then releases the mutex.
                               while (self.waitFor(std::chrono::seconds(1)))
                               {
                               }
                           })
    {
        holder.start();
        std::unique_lock guard(flag);
        // The predicate covers a holder that took the mutex before this wait began. The abort flag
        // is set only afterwards, so it can't make the holder's own attempt fail.
        heldSignal.wait(guard, [this] { return held; });
        mutex.abort = true;
    }
    ~HeldElsewhere()
    {
        // Stopped before the flag is cleared, so that attempts from elsewhere keep failing at once
        // while the holder is being stopped.
        holder.stop();
        mutex.abort = false;
    }

private:
    TimedMutex& mutex;
    std::mutex flag;
    std::condition_variable heldSignal;
    bool held = false;
    // Declared last, so the members its thread uses are built before it and destroyed after it.
    norvik::WorkerThread holder;
};

} // namespace norvik::kalvostar::testing
