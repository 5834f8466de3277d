#pragma once

#include "devices/KalvostarDevice.h"
#include "sim-transports/SimTransport.h"
#include "sim/SimulatedUnit.h"
#include "views/connection/ConnectionInterfaces.h"
#include "views/connection/ThreadPacer.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace connection_testing
{

using namespace std::chrono_literals;
using norvik::kalvostar::KalvostarDevice;
using norvik::kalvostar::testing::SimTransport;

inline std::shared_ptr<norvik::sim::SimulatedUnit>
makeUnit(norvik::sim::DeviceKind kind = norvik::sim::DeviceKind::Headphones, const std::string& bleAddress = {})
{
    norvik::sim::UnitConfig config;
    config.kind = kind;
    config.firmwareApi = {1, 1, 11};
    config.serialNumber = "SN-0042";
    config.productName = kind == norvik::sim::DeviceKind::Headphones ? "NVH" : "NV TX";
    config.bleAddress = bleAddress;
    return std::make_shared<norvik::sim::SimulatedUnit>(config);
}

// A test transport that runs a hook at the start of every message read, on
// the reading thread (the device thread, inside a tick).
class HookedTransport : public SimTransport
{
public:
    using SimTransport::SimTransport;

    std::function<void(const std::string& name)> onRead;

    norvik::kalvostar::ReturnValue readMessage(norvik::kalvostar::IMessage& message) override
    {
        if (onRead)
            onRead(std::string(message.getName()));
        return SimTransport::readMessage(message);
    }
};

// The values the unit was sent for one message, as texts up to the first zero byte.
inline std::vector<std::string> writesOf(const norvik::sim::SimulatedUnit& unit, const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& set : unit.receivedSets())
        if (set.name == name)
            values.push_back(std::string(set.value.c_str()));
    return values;
}

inline int countOf(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const auto& l : lines)
        n += l == line ? 1 : 0;
    return n;
}

// Polls until the condition holds or 10 s have passed (only a hang takes that long).
inline bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The same on the message thread (the test thread), dispatching messages while it waits.
inline bool eventuallyDispatching(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

// Records every pause a thread asks for. Gated, a pause lasts until the test
// lets it end (or the thread is asked to stop); free, it ends after a
// millisecond, so the thread runs turn after turn.
class TestPacer : public ThreadPacer
{
public:
    explicit TestPacer(bool gated = true) : gate(gated) {}

    bool pause(norvik::WorkerThread& thread, std::chrono::milliseconds duration) override
    {
        std::unique_lock lock(mutex);
        pauses.push_back(duration);
        changed.notify_all();
        if (!gate)
        {
            lock.unlock();
            return thread.waitFor(1ms);
        }
        while (permits == 0 && gate)
        {
            lock.unlock();
            if (!thread.waitFor(1ms))
                return false;
            lock.lock();
        }
        if (permits > 0)
            --permits;
        return !thread.shouldStop();
    }

    // Lets `count` more pauses end.
    void allow(int count = 1)
    {
        const std::lock_guard lock(mutex);
        permits += count;
    }

    void setGated(bool gated)
    {
        const std::lock_guard lock(mutex);
        gate = gated;
    }

    // Waits until `count` pauses have been asked for in all.
    bool waitForPauses(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return pauses.size() >= count; });
    }

    std::vector<std::chrono::milliseconds> recorded() const
    {
        const std::lock_guard lock(mutex);
        return pauses;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::chrono::milliseconds> pauses;
    int permits = 0;
    bool gate;
};

// The application log, collected from any thread.
class LockedLogger : public juce::Logger
{
public:
    LockedLogger() { juce::Logger::setCurrentLogger(this); }
    ~LockedLogger() override { juce::Logger::setCurrentLogger(nullptr); }

    void logMessage(const juce::String& message) override
    {
        const std::lock_guard lock(mutex);
        captured.push_back(message.toStdString());
    }

    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(mutex);
        return captured;
    }

    int count(const std::string& line) const { return countOf(lines(), line); }

    int countContaining(const std::string& part) const
    {
        int n = 0;
        for (const auto& l : lines())
            n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> captured;
};

// The devices menu as the connection control sees it: a list of units and
// the selections made, each with its notification type.
class FakeDevicesMenu : public IDeviceSelectionMenu
{
public:
    struct Selection
    {
        std::string id;
        juce::NotificationType notification;
    };

    ~FakeDevicesMenu() override { masterReference.clear(); }

    void selectDevice(const std::string& id, juce::NotificationType notification) override
    {
        const std::lock_guard lock(mutex);
        made.push_back({id, notification});
    }

    std::vector<std::weak_ptr<KalvostarDevice>> getListedDevices() override
    {
        const std::lock_guard lock(mutex);
        return listed;
    }

    void list(const std::vector<std::shared_ptr<KalvostarDevice>>& devices)
    {
        const std::lock_guard lock(mutex);
        listed.assign(devices.begin(), devices.end());
    }

    std::vector<Selection> selections() const
    {
        const std::lock_guard lock(mutex);
        return made;
    }

    void clearSelections()
    {
        const std::lock_guard lock(mutex);
        made.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::weak_ptr<KalvostarDevice>> listed;
    std::vector<Selection> made;
};

// The device manager's map of units by id.
class FakeDeviceManager : public IDeviceManagerAccess
{
public:
    ~FakeDeviceManager() override { masterReference.clear(); }

    std::shared_ptr<KalvostarDevice> findDevice(const std::string& id) override
    {
        const std::lock_guard lock(mutex);
        ++lookUps;
        const auto found = devices.find(id);
        return found != devices.end() ? found->second : nullptr;
    }

    void add(const std::shared_ptr<KalvostarDevice>& device)
    {
        const std::lock_guard lock(mutex);
        devices[device->getBleAddress()] = device;
    }

    void remove(const std::string& id)
    {
        const std::lock_guard lock(mutex);
        devices.erase(id);
    }

    int lookUpCount() const
    {
        const std::lock_guard lock(mutex);
        return lookUps;
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<KalvostarDevice>> devices;
    int lookUps = 0;
};

} // namespace connection_testing
