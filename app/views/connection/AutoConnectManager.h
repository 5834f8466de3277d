#pragma once

#include "devices/KalvostarDevice.h"
#include "files/KnownDevicesStore.h"
#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"
#include "views/connection/ConnectionInterfaces.h"
#include "views/connection/ThreadPacer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Connects a known unit by itself: some seconds after a start, and again
// after a failed attempt, it picks among the units of the devices menu one
// that the known-devices store marks for automatic connection and selects it
// in the menu as if the user had. Its thread ("AutoConnectManager::run()")
// only paces; the search and the selection run in process(), on the message
// thread.
class AutoConnectManager
{
public:
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;
    // The store to look units up in; null while there is none.
    using StoreSource = std::function<KnownDevicesStore*()>;

    static constexpr const char* threadName = "AutoConnectManager::run()";

    struct AutoConnectCandidate
    {
        std::weak_ptr<KalvostarDevice> device;
        bool failed = false;
        bool blocked = false;
        int64_t addedAtMs = 0;
        int64_t lastFailMs = 0;
    };

    explicit AutoConnectManager(norvik::Clock& clock = norvik::systemClock(), ThreadPacer& pacer = ThreadPacer::real(),
                                StoreSource store = &KnownDevicesStore::getInstance);
    ~AutoConnectManager();

    AutoConnectManager(const AutoConnectManager&) = delete;
    AutoConnectManager& operator=(const AutoConnectManager&) = delete;

    void setDevicesMenu(IDeviceSelectionMenu& menu);
    void startThread();

    // The work step, every 20 ms on the message thread.
    void process();

    void reportConnectResult(bool ok, const std::string& id);
    void setConnectFailed(const std::string& id, bool failed);
    // A unit was disconnected through the connect queue: the one reported
    // connected is not chosen again until restart.
    void reportDeviceLost(const std::string& id);
    // A unit was selected in the menu: nothing is chosen until armed again.
    void hold();
    void requestRescan();
    void rescanAndArm();
    void blockCandidate(const std::string& id);
    // Forgets failures and blocks and starts the thread again, so that a unit
    // is chosen again 5 s from now.
    void restart();
    // Ends the thread and disarms until restart.
    void stop();

    bool isArmed() const { return armed.load(); }
    bool isSearchDue() const { return due.load(); }
    bool isThreadRunning() const;

    const int firstDelayMs = 5000;
    const int minPresenceMs = 5000;
    const int retryDelayMs = 60000;
    const int turnMs = 100;

private:
    void run(norvik::WorkerThread& self);
    void endThread();
    void rebuildCandidates();
    std::optional<std::string> findCandidate();
    int64_t nowMs() const;

    norvik::Clock& clock;
    ThreadPacer& pacer;
    StoreSource storeSource;

    juce::WeakReference<IDeviceSelectionMenu> devicesMenu;
    std::string connectedId;
    juce::CriticalSection candidatesLock;
    juce::CriticalSection stateLock;

    std::atomic<bool> armed{false};
    std::atomic<bool> due{false};
    std::atomic<bool> rescanRequested{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> held{false};

    std::map<std::string, AutoConnectCandidate> candidates;

    // Serialises start, stop and restart, which may come from several threads.
    mutable std::mutex threadControl;
    // Last: joined before the members it uses go.
    norvik::WorkerThread worker;
};
