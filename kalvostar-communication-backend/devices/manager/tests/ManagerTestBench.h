#pragma once

// Test support for the device manager: a fresh HOME per test (the known-devices
// file lives there), a store on it, and a recorder of what the application's
// listener hears.

#include "devices/manager/KalvostarDeviceManager.h"
#include "files/KnownDevicesStore.h"

#include "clock/ManualClock.h"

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

// Each test gets an empty HOME of its own, so KnownDevices.json is its own too.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        saved = {value("HOME"), value("XDG_DATA_HOME"), value("XDG_CONFIG_HOME")};
        folder = juce::File::createTempFile("home");
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", folder.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        restore("HOME", saved[0]);
        restore("XDG_DATA_HOME", saved[1]);
        restore("XDG_CONFIG_HOME", saved[2]);
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    juce::File folder;

private:
    static std::pair<bool, std::string> value(const char* name)
    {
        const char* v = std::getenv(name);
        return {v != nullptr, v != nullptr ? v : ""};
    }
    static void restore(const char* name, const std::pair<bool, std::string>& v)
    {
        if (v.first)
            ::setenv(name, v.second.c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::vector<std::pair<bool, std::string>> saved;
};

inline int64_t wallMs(const norvik::Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

} // namespace managertest
