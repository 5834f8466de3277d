/*
 * Works through connect and disconnect requests one at a time on a worker thread. Callers append
 * to the list under queueLock; run() copies the front request, handle() finds the unit, calls it,
 * reports the result and then, with the message-manager lock, selects a newly connected unit in
 * the menu. A request leaves the list only after it was handled. No mutex of this class is held
 * while a unit connects or a callback runs.
 */
#include "views/connection/ConnectQueueManager.h"

#include "ui/tables/CodeTexts.h"

#include <optional>

ConnectQueueManager::ConnectQueueManager(ThreadPacer& p)
    : pacer(p), worker(threadName, [this](norvik::WorkerThread& self) { run(self); })
{
}

// stopThread also aborts a wait for the message lock, which stopping the worker alone would not
// end.
ConnectQueueManager::~ConnectQueueManager() { stopThread(); }

void ConnectQueueManager::setOnConnectResult(ResultCallback callback)
{
    const std::lock_guard guard(callbackLock);
    onConnectResult = std::move(callback);
}

void ConnectQueueManager::setOnDisconnectResult(ResultCallback callback)
{
    const std::lock_guard guard(callbackLock);
    onDisconnectResult = std::move(callback);
}

void ConnectQueueManager::setDevicesMenu(IDeviceSelectionMenu* menu)
{
    const std::lock_guard guard(callbackLock);
    devicesMenu = menu;
}

void ConnectQueueManager::setDeviceManager(IDeviceManagerAccess* manager)
{
    const std::lock_guard guard(callbackLock);
    deviceManager = manager;
}

//==============================================================================
void ConnectQueueManager::enqueueConnect(const std::string& id)
{
    if (id.empty())
        return;
    const std::lock_guard guard(queueLock);
    // Only the last entry matters, because it decides what is connected at the end. With [connect
    // A] queued, asking for B gives [connect A, disconnect A, connect B], and asking for A again
    // adds nothing.
    if (!requests.empty() && requests.back().kind == connectRequest)
    {
        if (requests.back().id == id)
            return;
        // What the queue would connect last goes first.
        const auto previous = requests.back().id;
        requests.push_back({disconnectRequest, previous});
    }
    requests.push_back({connectRequest, id});
}

void ConnectQueueManager::enqueueDisconnect(const std::string& id)
{
    if (id.empty())
        return;
    const std::lock_guard guard(queueLock);
    // A queue that already ends in a disconnect matches neither branch and stays as it is.
    if (requests.empty())
        requests.push_back({disconnectRequest, id});
    else if (requests.back().kind == connectRequest)
        // The unit connected at the end is the one queued last, not necessarily `id`.
        requests.push_back({disconnectRequest, requests.back().id});
}

bool ConnectQueueManager::isBusy() const
{
    const std::lock_guard guard(queueLock);
    return !requests.empty() || inProgress.load();
}

std::vector<ConnectQueueManager::ConnectRequest> ConnectQueueManager::getQueuedRequests() const
{
    const std::lock_guard guard(queueLock);
    return {requests.begin(), requests.end()};
}

//==============================================================================
void ConnectQueueManager::startThread() { worker.start(); }

void ConnectQueueManager::signalThreadShouldExit()
{
    worker.signalStop();
    // After the signal: a worker that starts waiting from now on sees it.
    const std::lock_guard guard(messageLockGuard);
    if (pendingMessageLock != nullptr)
        pendingMessageLock->abort();
}

void ConnectQueueManager::stopThread()
{
    signalThreadShouldExit();
    worker.stop();
}

bool ConnectQueueManager::isThreadRunning() const { return worker.isRunning(); }

bool ConnectQueueManager::enterMessageThreadLock(juce::MessageManager::Lock& lock, norvik::WorkerThread& self)
{
    // Without a message manager there is nothing to lock; handle() then ends after the callback.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;
    {
        // The stop check and the registration share this guard with signalThreadShouldExit: either
        // the stop is seen here, or the lock is registered in time to be aborted. Otherwise a
        // stopThread on the message thread could join a worker that waits for that very thread.
        const std::lock_guard guard(messageLockGuard);
        if (self.shouldStop())
            return false;
        pendingMessageLock = &lock;
    }
    const bool entered = lock.tryEnter();
    const std::lock_guard guard(messageLockGuard);
    pendingMessageLock = nullptr;
    return entered;
}

void ConnectQueueManager::run(norvik::WorkerThread& self)
{
    while (!self.shouldStop())
    {
        std::optional<ConnectRequest> request;
        {
            const std::lock_guard guard(queueLock);
            if (!requests.empty())
            {
                inProgress = true;
                // A copy, so that handle() runs without queueLock and callers can go on queueing
                // meanwhile.
                request = requests.front();
            }
        }

        if (request)
        {
            handle(*request, self);
            const std::lock_guard guard(queueLock);
            // Still the request just handled: others only append, and this is the one place that
            // removes.
            requests.pop_front();
        }
        inProgress = false;
        if (!pacer.pause(self, std::chrono::milliseconds(pauseMs)))
            break;
    }
}

void ConnectQueueManager::handle(const ConnectRequest& request, norvik::WorkerThread& self)
{
    std::shared_ptr<KalvostarDevice> device;
    ResultCallback callback;
    {
        const std::lock_guard guard(callbackLock);
        if (auto* manager = deviceManager.get())
            device = manager->findDevice(request.id);
        // Copied out, so that the callback runs without callbackLock and may itself call the
        // setters, which take that lock.
        callback = request.kind == connectRequest ? onConnectResult : onDisconnectResult;
    }
    // Unknown or gone: dropped without a word.
    if (device == nullptr)
        return;

    // A transport that throws fails the request; the worker goes on with the next.
    auto result = ReturnValue::Fail;
    try
    {
        result = request.kind == connectRequest ? device->connect() : device->disconnect();
    }
    catch (...)
    {
        result = ReturnValue::Fail;
    }
    if (callback)
        callback(result, device);
    // Read before the message lock: the message thread never waits on a device.
    const auto address = device->getBleAddress();

    juce::MessageManager::Lock messageThread;
    if (!enterMessageThreadLock(messageThread, self))
        return;
    // Made only once the lock is entered, so every later return leaves it and a refused entry does
    // not.
    struct ExitAtEnd
    {
        juce::MessageManager::Lock& lock;
        ~ExitAtEnd() { lock.exit(); }
    } exitAtEnd{messageThread};

    // The same three results as in MainViewController::isAttachable; if they drift apart, the menu
    // could select a unit that the view turns away.
    const bool connected = result == ReturnValue::Ok || result == ReturnValue::FirmwareUpdateRequired ||
                           result == ReturnValue::InitialStateReadFailed;
    if (!connected)
    {
        juce::Logger::writeToLog(juce::String("connect failed: ") + resultCodeText(result));
        return;
    }
    if (request.kind != connectRequest)
        return;
    juce::WeakReference<IDeviceSelectionMenu> menu;
    {
        const std::lock_guard guard(callbackLock);
        menu = devicesMenu;
    }
    // Resolved with the message lock held, so the menu cannot be deleted on the message thread
    // between the check and the call. Without a notification the selection does not come back as a
    // user's choice.
    if (auto* shown = menu.get())
        shown->selectDevice(address, juce::dontSendNotification);
}
