#pragma once
// The main view's work on the units that needs no window: the units in use
// and their lock, the results of connecting and disconnecting them (which
// arrive on the connect queue's worker and on the units' own connect
// threads), when a unit is held for an update (attached without a device
// thread, so that only the updater talks to it), attaching and releasing a
// unit on its middleware, and the latest reports of the units in use (which
// arrive on their notification workers). The view reads all of it on the
// message thread; app/views/README.md has the map of which thread calls what.

#include "core/ReturnValue.h"
#include "devices/KalvostarDevice.h"
#include "interfaces/CallGate.h"
#include "interfaces/IKalvostarDevice.h"
#include "protocol/ParamValue.h"
#include "versions/DeviceStatusRecord.h"
#include "views/connection/AutoConnectManager.h"
#include "views/connection/CommunicationMiddleware.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvik
{

class MainViewController
{
public:
    using KalvostarDevice = kalvostar::KalvostarDevice;
    using ReturnValue = kalvostar::ReturnValue;
    using ParamValue = kalvostar::ParamValue;
    using DeviceStatusRecord = kalvostar::DeviceStatusRecord;
    using NotificationsListener = kalvostar::IKalvostarDeviceNotificationsListener;
    using Handler = void (MainViewController::*)(ReturnValue, std::weak_ptr<KalvostarDevice>);

    // What the controller asks of the rest of the program. Called on the
    // threads that deliver the results, so none of it may wait for the
    // message thread.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The device manager still has the unit with this key.
        virtual bool isManaged(const std::string& key) = 0;
        // An update of the unit was started and has not been seen finished.
        virtual bool hasUnfinishedUpdate(KalvostarDevice& unit) = 0;
        // The update-required flags of one device type (0 or 2); no drawing.
        virtual void setUpdateRequired(int deviceType, bool required) = 0;
        // Headphones were just attached.
        virtual void headphonesAttached() = 0;
    };

    struct BatteryReport
    {
        int level = 0;
        bool flag1 = false, flag2 = false, flag3 = false;
    };

    // The units report to listener once attached.
    MainViewController(CommunicationMiddleware& headphones, CommunicationMiddleware& transmitter,
                       AutoConnectManager& autoConnect, Host& host, NotificationsListener* listener);
    ~MainViewController();

    MainViewController(const MainViewController&) = delete;
    MainViewController& operator=(const MainViewController&) = delete;

    // A unit that asks for an update or whose first read failed is attached all the same.
    static bool isAttachable(ReturnValue result);
    // The unit's firmware runs another API than the session that was chosen for it.
    static bool hasApiMismatch(KalvostarDevice& unit);
    // Headphones with an unfinished update or a mismatched API are held while
    // the update check is on; headphones that ask for an update always are.
    static bool holdsHeadphones(bool unfinishedUpdate, bool apiMismatch, bool updateCheckEnabled, ReturnValue result);

    // The values a freshly attached unit's controls start from: every value
    // the unit is read for, as its map holds it now, except one the user has
    // just set and that waits to be written. Messages that only notifications
    // fill ("power") hold no state of the unit and stay out.
    static std::vector<std::pair<int, ParamValue>> startValues(CommunicationMiddleware& middleware);

    // The units in use, each locked for one use; null when there is none. Any thread.
    std::shared_ptr<KalvostarDevice> lockHeadphones() const;
    std::shared_ptr<KalvostarDevice> lockTransmitter() const;

    // Results of connecting and disconnecting: on the thread that did it.
    void onHeadphonesConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> unit);
    void onHeadphonesDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice> unit);
    void onTransmitterConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> unit);
    void onTransmitterDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice> unit);
    // A handler for a thread that may report after the controller is gone:
    // it does nothing once close() has begun.
    KalvostarDevice::Callback guarded(Handler handler) const;

    // True when no transmitter connect is under way; one is then, until its result.
    bool beginTransmitterConnect() { return !transmitterConnecting.exchange(true); }

    // Headphones in use over BLE are disconnected and released (before the
    // BLE side is reset); false when there were none.
    bool dropHeadphonesOverBle();

    // First in the owner's teardown: results that come from now on are
    // dropped, and one under way on another thread has ended when it returns.
    // Takes no lock across that wait, so a handler may itself wait for a
    // unit's notification threads meanwhile.
    void close();
    bool isClosing() const { return closing.load(); }

    // What changed for the message thread since it last looked; each take clears it.
    bool takeHeadphonesChange() { return headphonesChanged.exchange(false); }
    bool takeTransmitterChange() { return transmitterChanged.exchange(false); }
    void markDevicesMenuDirty() { devicesMenuDirty = true; }
    bool takeDevicesMenuDirty() { return devicesMenuDirty.exchange(false); }
    ReturnValue getLastHeadphonesConnectResult() const { return lastHeadphonesConnectResult.load(); }

    // The units' latest reports, stored on their notification workers.
    void storeStatus(const DeviceStatusRecord& status);
    DeviceStatusRecord getStatus() const;
    // Every level at "nothing measured".
    void clearStatus();
    // A level and its flags are stored and taken as one.
    void storeBattery(const BatteryReport& report);
    std::optional<BatteryReport> takeBattery();
    void storeUwbRssi(int value) { uwbRssi = value; }
    int getUwbRssi() const { return uwbRssi.load(); }

    // The settings' "fw update check", read on the connect threads too.
    void setFwUpdateCheckEnabled(bool enabled) { fwUpdateCheckEnabled = enabled; }
    bool isFwUpdateCheckEnabled() const { return fwUpdateCheckEnabled.load(); }

    // Both device threads are told to stop before either is waited for, so
    // that they wind down together (before sleep).
    void stopDeviceThreads();

    // Nobody waits for a unit's news while the window is hidden: the units'
    // USB notification workers look less often while nothing comes (a run of
    // notifications is still read at once). Units attached later follow.
    void setWindowHidden(bool hidden);
    bool isWindowHidden() const;

    // The worker's own pauses (within a run, after a run, idle), and the idle
    // pause while the window is hidden: the pace at which a hidden window
    // takes values over anyway.
    static constexpr int notificationPauseWithinRunMs = 5;
    static constexpr int notificationPauseAfterRunMs = 10;
    static constexpr int notificationIdlePauseMs = 10;
    static constexpr int hiddenNotificationIdlePauseMs = 250;

private:
    using Gate = kalvostar::CallGate<MainViewController>;

    // Puts the unit in use and gives back the one before.
    std::shared_ptr<KalvostarDevice> store(std::weak_ptr<KalvostarDevice>& slot,
                                           const std::shared_ptr<KalvostarDevice>& unit);
    // The middleware takes the unit and every value read at the connection;
    // a held unit gets no device thread. The unit is then in use (in slot)
    // and reports to the listener. False when the middleware kept the unit it had.
    bool attach(CommunicationMiddleware& middleware, std::weak_ptr<KalvostarDevice>& slot,
                const std::shared_ptr<KalvostarDevice>& unit, bool held);
    // The middleware lets the unit go and the unit stops reporting; unit may
    // be null. False when the middleware kept it: it is then still in use.
    static bool release(CommunicationMiddleware& middleware, const std::shared_ptr<KalvostarDevice>& unit);
    // Caller holds paceLock.
    void paceNotifications(KalvostarDevice& unit) const;

    CommunicationMiddleware& headphonesMiddleware;
    CommunicationMiddleware& transmitterMiddleware;
    AutoConnectManager& autoConnect;
    Host& host;
    NotificationsListener* const listener;

    mutable std::mutex unitsLock;
    std::weak_ptr<KalvostarDevice> headphonesDevice, transmitterDevice;

    std::atomic<bool> closing{false};
    // Shared with the handlers given to other threads, which may outlive this.
    const std::shared_ptr<Gate> gate = std::make_shared<Gate>(this);

    std::atomic<bool> headphonesChanged{false}, transmitterChanged{false}, devicesMenuDirty{false};
    std::atomic<bool> transmitterConnecting{false};
    std::atomic<ReturnValue> lastHeadphonesConnectResult{ReturnValue::Ok};
    std::atomic<bool> fwUpdateCheckEnabled{true};

    mutable std::mutex reportsLock;
    DeviceStatusRecord status;
    std::optional<BatteryReport> battery;
    std::atomic<int> uwbRssi{160};

    // Hiding and an attach on the connect thread must not cross, or a unit
    // could keep the hidden pace in a shown window.
    mutable std::mutex paceLock;
    bool windowHidden = false;
};

} // namespace norvik
