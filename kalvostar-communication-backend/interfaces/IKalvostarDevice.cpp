/*
 * Supplies the base behaviour that devices inherit: transfer events and lock hooks that do
 * nothing, and the hand-over of raw notification bytes to a weakly held target. Setting or
 * releasing the target swaps the reference under internalListenerGuard, then waits on
 * handOversInside, which forwardNotification enters around its call.
 */
#include "interfaces/IKalvostarDevice.h"

namespace norvik::kalvostar
{

void IDownloadUploadEventListener::downloadStarted(std::string, uint32_t) {}
void IDownloadUploadEventListener::downloadChunkReceived(uint32_t, const uint8_t*, uint32_t) {}
void IDownloadUploadEventListener::downloadFinished() {}
void IDownloadUploadEventListener::uploadStarted() {}
void IDownloadUploadEventListener::uploadFinished() {}
void IDownloadUploadEventListener::uploadTick() {}

IKalvostarDevice::~IKalvostarDevice()
{
    notificationsListener = nullptr;
    const std::lock_guard guard(internalListenerGuard);
    notificationsListenerInternal = nullptr;
}

void IKalvostarDevice::setTransferActive(bool active) { transferActive = active; }
bool IKalvostarDevice::isRemovalPending() { return false; }
void IKalvostarDevice::abortPendingLocks() {}
void IKalvostarDevice::resumeLocks() {}
void IKalvostarDevice::setNotificationIntervals(int, int, int) {}

void IKalvostarDevice::setNotificationsListenerInternal(INotificationsListenerInternal* listener)
{
    {
        const std::lock_guard guard(internalListenerGuard);
        notificationsListenerInternal = listener;
    }
    handOversInside.waitForOthers();
}

void IKalvostarDevice::releaseNotificationsListenerInternal(INotificationsListenerInternal* listener)
{
    {
        const std::lock_guard guard(internalListenerGuard);
        // A listener that was already replaced must not clear its successor, so only a match is
        // cleared; the wait below runs either way.
        if (notificationsListenerInternal.get() == listener)
            notificationsListenerInternal = nullptr;
    }
    handOversInside.waitForOthers();
}

void IKalvostarDevice::forwardNotification(const uint8_t* data, std::size_t size)
{
    std::unique_lock guard(internalListenerGuard);
    auto* listener = notificationsListenerInternal.get();
    if (listener == nullptr)
        return;
    // Entered while the guard is still held: a swap that takes the guard next finds this call
    // counted and waits for it. Entering after the unlock would let the swap return just before
    // the old target is called.
    const auto inside = handOversInside.enter();
    guard.unlock();
    listener->notificationReceived(this, data, size);
}

} // namespace norvik::kalvostar
