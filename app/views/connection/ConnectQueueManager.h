#pragma once

#include "core/ReturnValue.h"
#include "devices/KalvostarDevice.h"
#include "norvik/WorkerThread.h"
#include "views/connection/ConnectionInterfaces.h"
#include "views/connection/ThreadPacer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs every connect and disconnect of a unit on one worker thread
// ("ConnectQueueManager::run()"), one request per turn, so the message thread
// never waits for a unit and two connects never overlap. The queue describes
// what is connected once it has run empty, and queueing keeps that short.
class ConnectQueueManager
{
public:
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;
    using ReturnValue = norvik::kalvostar::ReturnValue;
    // Called on the worker thread after every request whose unit was found.
    using ResultCallback = std::function<void(ReturnValue, std::weak_ptr<KalvostarDevice>)>;

    static constexpr const char* threadName = "ConnectQueueManager::run()";

    enum RequestKind : int
    {
        connectRequest = 0,
        disconnectRequest = 1,
    };

    struct ConnectRequest
    {
        int kind;
        std::string id;

        bool operator==(const ConnectRequest&) const = default;
    };

    explicit ConnectQueueManager(ThreadPacer& pacer = ThreadPacer::real());
    ~ConnectQueueManager();

    ConnectQueueManager(const ConnectQueueManager&) = delete;
    ConnectQueueManager& operator=(const ConnectQueueManager&) = delete;

    void setOnConnectResult(ResultCallback callback);
    void setOnDisconnectResult(ResultCallback callback);
    void setDevicesMenu(IDeviceSelectionMenu* menu);
    void setDeviceManager(IDeviceManagerAccess* manager);

    void enqueueConnect(const std::string& id);
    void enqueueDisconnect(const std::string& id);
    // A request is waiting or being handled.
    bool isBusy() const;
    // The waiting requests, front first (the one being handled included).
    std::vector<ConnectRequest> getQueuedRequests() const;

    void startThread();
    // Asks the worker to exit, without waiting; a wait for the message thread ends at once.
    void signalThreadShouldExit();
    // Asks the worker to exit and joins it; a connect in progress is waited for.
    void stopThread();
    bool isThreadRunning() const;

private:
    void run(norvik::WorkerThread& self);
    void handle(const ConnectRequest& request, norvik::WorkerThread& self);
    bool enterMessageThreadLock(juce::MessageManager::Lock& lock, norvik::WorkerThread& self);

    ThreadPacer& pacer;

    std::mutex callbackLock;
    ResultCallback onConnectResult;
    ResultCallback onDisconnectResult;
    juce::WeakReference<IDeviceSelectionMenu> devicesMenu;
    juce::WeakReference<IDeviceManagerAccess> deviceManager;

    std::list<ConnectRequest> requests;
    mutable std::mutex queueLock;
    std::atomic<bool> inProgress{false};
    const int pauseMs = 100;

    // The message-manager lock the worker is waiting for, so a stop can abort the wait.
    std::mutex messageLockGuard;
    juce::MessageManager::Lock* pendingMessageLock = nullptr;

    // Last: joined before the members it uses go.
    norvik::WorkerThread worker;
};
