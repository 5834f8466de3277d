#pragma once

// Test support for the device manager: a known-devices store in memory, a
// folder of its own per test, and a recorder of what the application's
// listener hears.

#include "devices/manager/KalvostarDeviceManager.h"

#include "clock/ManualClock.h"
#include "known-devices/MemoryKnownDevices.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace managertest
{

namespace kv = norvik::kalvostar;

// What the application's listener heard, as texts: "updated <key>", "found
// <key>", "lost <key>", "hotplug"; with the device of each report.
class ManagerRecorder : public kv::KalvostarDeviceManager::KalvostarDeviceManagerListener
{
public:
    void deviceUpdated(std::shared_ptr<kv::KalvostarDevice> device) override { record("updated", device); }
    void deviceLost(std::shared_ptr<kv::KalvostarDevice> device) override { record("lost", device); }
    void deviceFound(std::shared_ptr<kv::KalvostarDevice> device) override { record("found", device); }
    void hotplugEvent() override
    {
        const std::lock_guard lock(mutex);
        events.push_back("hotplug");
        devices.emplace_back();
        changed.notify_all();
    }

    std::vector<std::string> snapshot() const
    {
        const std::lock_guard lock(mutex);
        return events;
    }

    // Held weakly: the recorder must not keep a released device alive.
    std::weak_ptr<kv::KalvostarDevice> deviceOf(const std::string& event) const
    {
        const std::lock_guard lock(mutex);
        for (std::size_t i = events.size(); i-- > 0;)
            if (events[i] == event)
                return devices[i];
        return {};
    }

    bool waitFor(const std::string& event)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }

    void clear()
    {
        const std::lock_guard lock(mutex);
        events.clear();
        devices.clear();
    }

    // Runs inside the next report of that kind, on the reporting thread.
    std::function<void(const std::string& event)> during;

private:
    void record(const char* what, const std::shared_ptr<kv::KalvostarDevice>& device)
    {
        const std::string event = std::string(what) + " " + device->getBleAddress();
        {
            const std::lock_guard lock(mutex);
            events.push_back(event);
            devices.push_back(device);
            changed.notify_all();
        }
        if (during)
            during(event);
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<std::weak_ptr<kv::KalvostarDevice>> devices;
};

// A folder of the test's own, removed afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        folder = juce::File::createTempFile("manager");
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    juce::File folder;
};

inline int64_t wallMs(const norvik::Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

} // namespace managertest
