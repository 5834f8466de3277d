#pragma once

#include "ble/KalvostarBLEDevice.h"
#include "interfaces/CallGate.h"
#include "interfaces/IDeviceDetector.h"

#include "SimpleBLE/Safe.h"

#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace norvik::kalvostar
{

// Finds the units that advertise over Bluetooth LE: accepts them by name,
// keeps one KalvostarBLEDevice per address, classifies each by name, and
// drops a unit unseen for longer than the lost time-out. Its thread
// "BLEDetector::run()" runs one turn every 1.5 s. Reports reach the listener
// with no lock of the detector held.
class BLEDetector : public IDeviceDetector
{
public:
    static constexpr int64_t defaultLostTimeoutMs = 15000;
    static constexpr std::chrono::milliseconds turnPause{1500};
    static constexpr std::chrono::milliseconds deinitPause{150};

    // The thread starts at once. The clock stamps lastSeen and paces the turns.
    explicit BLEDetector(IDeviceDetectorListener* listener, int64_t lostTimeoutMs = defaultLostTimeoutMs,
                         norvik::Clock& clock = norvik::systemClock());
    ~BLEDetector() override;
    BLEDetector(const BLEDetector&) = delete;
    BLEDetector& operator=(const BLEDetector&) = delete;

    ReturnValue init() override;
    ReturnValue scanStart() override;
    ReturnValue scanStop() override;
    bool isScanning() override;
    void deinit() override;
    void clearDevices() override;
    void forgetDevice(std::weak_ptr<IKalvostarDevice> device) override;

    // The device's link is up and its identity read: the listener hears deviceUpdated.
    void notifyDeviceUpdated(KalvostarBLEDevice& device);
    ReturnValue getLastInitResult() const;

    static bool isHeadphonesBleName(const std::string& name);
    // Sets the device's type from its advertised name, read afresh.
    static void classifyDeviceKind(const std::shared_ptr<KalvostarBLEDevice>& device);

    // One turn of the thread: connected units count as seen, units unseen
    // for longer than the time-out leave and are reported lost.
    void runTurn();

    // For the devices: how they reach this detector while it lives.
    std::shared_ptr<CallGate<BLEDetector>> link() const { return selfLink; }

private:
    void onScanFound(SimpleBLE::Safe::Peripheral peripheral);
    void onScanUpdated(SimpleBLE::Safe::Peripheral peripheral);
    void registerScanHandlers(SimpleBLE::Safe::Adapter& adapter);
    std::optional<SimpleBLE::Safe::Adapter> currentAdapter() const;
    int64_t nowMs() const;
    void pause(WorkerThread& self);
    // Tells the listener; what it throws is logged, and the reporting thread goes on.
    template <typename Call>
    void tell(const char* operation, Call&& call);

    IDeviceDetectorListener* const listener;
    norvik::Clock& clock;
    const int64_t lostTimeoutMs;
    std::atomic<ReturnValue> lastInitResult{ReturnValue::Ok};

    std::mutex devicesLock;
    std::map<std::string, std::shared_ptr<KalvostarBLEDevice>> devices;

    // Guards the handle only; adapter calls run on a copy, outside it.
    mutable std::mutex adapterLock;
    std::optional<SimpleBLE::Safe::Adapter> adapter;
    std::atomic<bool> scanning{false};

    const std::shared_ptr<CallGate<BLEDetector>> selfLink;
    WorkerThread thread;
};

} // namespace norvik::kalvostar
