#pragma once
// The main view's work on the units that needs no window: which connect
// results attach a unit, when a unit is held for an update (attached without
// a device thread, so that only the updater talks to it), and attaching and
// releasing a unit on its middleware.

#include "core/ReturnValue.h"
#include "devices/KalvostarDevice.h"
#include "interfaces/IKalvostarDevice.h"
#include "views/connection/CommunicationMiddleware.h"

#include <memory>
#include <mutex>

namespace norvik
{

class MainViewController
{
public:
    using KalvostarDevice = kalvostar::KalvostarDevice;
    using ReturnValue = kalvostar::ReturnValue;
    using NotificationsListener = kalvostar::IKalvostarDeviceNotificationsListener;

    MainViewController(CommunicationMiddleware& headphones, CommunicationMiddleware& transmitter);

    // A unit that asks for an update or whose first read failed is attached all the same.
    static bool isAttachable(ReturnValue result);
    // The unit's firmware runs another API than the session that was chosen for it.
    static bool hasApiMismatch(KalvostarDevice& unit);
    // Headphones with an unfinished update or a mismatched API are held while
    // the update check is on; headphones that ask for an update always are.
    static bool holdsHeadphones(bool unfinishedUpdate, bool apiMismatch, bool updateCheckEnabled, ReturnValue result);

    // The middleware takes the unit and every value read at the connection;
    // a held unit gets no device thread. The unit then reports to listener.
    void attachHeadphones(const std::shared_ptr<KalvostarDevice>& unit, bool held, NotificationsListener* listener);
    void attachTransmitter(const std::shared_ptr<KalvostarDevice>& unit, bool held, NotificationsListener* listener);
    // The unit stops reporting and its middleware lets it go; unit may be null.
    void releaseHeadphones(const std::shared_ptr<KalvostarDevice>& unit);
    void releaseTransmitter(const std::shared_ptr<KalvostarDevice>& unit);

    // Both device threads are told to stop before either is waited for, so
    // that they wind down together (before sleep).
    void stopDeviceThreads();

    // Nobody waits for a unit's news while the window is hidden: the units'
    // USB notification workers look less often while nothing comes (a run of
    // notifications is still read at once). Units attached later follow.
    void setWindowHidden(bool hidden, const std::shared_ptr<KalvostarDevice>& headphones,
                         const std::shared_ptr<KalvostarDevice>& transmitter);

    // The worker's own pauses (within a run, after a run, idle), and the idle
    // pause while the window is hidden: the pace at which a hidden window
    // takes values over anyway.
    static constexpr int notificationPauseWithinRunMs = 5;
    static constexpr int notificationPauseAfterRunMs = 10;
    static constexpr int notificationIdlePauseMs = 10;
    static constexpr int hiddenNotificationIdlePauseMs = 250;

private:
    void attach(CommunicationMiddleware& middleware, const std::shared_ptr<KalvostarDevice>& unit, bool held,
                NotificationsListener* listener);
    static void release(CommunicationMiddleware& middleware, const std::shared_ptr<KalvostarDevice>& unit);
    // Caller holds paceLock.
    void paceNotifications(KalvostarDevice& unit) const;

    CommunicationMiddleware& headphonesMiddleware;
    CommunicationMiddleware& transmitterMiddleware;

    // Hiding and an attach on the connect thread must not cross, or a unit
    // could keep the hidden pace in a shown window.
    std::mutex paceLock;
    bool windowHidden = false;
};

} // namespace norvik
