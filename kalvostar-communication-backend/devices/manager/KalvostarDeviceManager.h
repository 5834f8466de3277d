#pragma once

#include "devices/KalvostarDevice.h"
#include "interfaces/IDeviceDetector.h"
#include "interfaces/IKnownDevices.h"
#include "norvik/Clock.h"
#include "norvik/SerialExecutor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace norvik::kalvostar
{

// What a device manager is built from. Empty detector parts are the program's
// own: the USB detector and the BLE detector.
struct DeviceManagerParts
{
    using DetectorFactory = std::function<std::unique_ptr<IDeviceDetector>(IDeviceDetectorListener* listener)>;

    DetectorFactory usbDetector;
    DetectorFactory bleDetector;
    // Not owned; the program gives its known-devices store. Null: nothing is remembered.
    IKnownDevices* knownDevices = nullptr;
    // Runs once the detectors have ended (the program deletes its process-wide store here).
    std::function<void()> releaseKnownDevices;
    // Where the devices write files received from units ("DeviceFiles" in the program's folder).
    juce::File downloadFolder;
    norvik::Clock* clock = nullptr;
};

// The one place where the application learns which units exist: one logical
// device per unit, keyed by its BLE address, joining the transports that the
// USB and BLE detectors report for it in whichever order they come. Keeps the
// known-devices store in step and marks a headphones unit that connects for
// the first time as the one to connect automatically.
class KalvostarDeviceManager : public IDeviceDetector, public IDeviceDetectorListener
{
public:
    // Called on the thread that reported, with the manager's lock held: an
    // implementation must not wait for a thread that needs that lock.
    class KalvostarDeviceManagerListener
    {
    public:
        // A logical device was added, or moved to a new key.
        virtual void deviceUpdated(std::shared_ptr<KalvostarDevice> device) = 0;
        // A logical device was removed: its last transport is gone.
        virtual void deviceLost(std::shared_ptr<KalvostarDevice> device) = 0;
        // A held device gained or lost one of its two transports.
        virtual void deviceFound(std::shared_ptr<KalvostarDevice> device) = 0;
        // A USB hot-plug event is being handled.
        virtual void hotplugEvent() = 0;
        virtual ~KalvostarDeviceManagerListener() = default;
    };

    using DeviceMap = std::map<std::string, std::shared_ptr<KalvostarDevice>>;

    // Last connection older than this (48 hours, in milliseconds): none recorded yet.
    static constexpr int64_t firstConnectionBefore = 172800000;

    // Starts the BLE detector's thread and the executor and loads the
    // known-devices store; nothing is scanned before init and scanStart.
    explicit KalvostarDeviceManager(KalvostarDeviceManagerListener* listener, DeviceManagerParts parts = {});
    ~KalvostarDeviceManager() override;
    KalvostarDeviceManager(const KalvostarDeviceManager&) = delete;
    KalvostarDeviceManager& operator=(const KalvostarDeviceManager&) = delete;

    // USB first; the BLE detector only when the USB detector gave 0.
    ReturnValue init() override;
    ReturnValue scanStart() override;
    ReturnValue scanStop() override;
    bool isScanning() override;
    void deinit() override;
    // Waits for the releases queued so far, then forgets every unit without telling the listener.
    void clearDevices() override;
    // Has the BLE detector drop the unit's BLE half and marks its USB half for removal.
    void forgetDevice(std::weak_ptr<IKalvostarDevice> device) override;

    // From the detectors. Nothing thrown here reaches a detector's thread.
    void deviceFound(std::shared_ptr<IKalvostarDevice> transport) override;
    void deviceLost(std::shared_ptr<IKalvostarDevice> transport) override;
    void deviceUpdated(std::shared_ptr<IKalvostarDevice> transport) override;
    void hotplugEvent() override;

    std::shared_ptr<KalvostarDevice> findDevice(const std::string& bleAddress) const;
    bool hasDevice(const std::string& bleAddress) const;
    DeviceMap getDevices() const;
    // The result of the BLE detector's last init: 0, 2 or 3.
    ReturnValue getBleInitResult() const;
    ReturnValue restartBle();
    // Drops the BLE halves: units known only over BLE leave without a report.
    void resetBle();
    ReturnValue stopBleScan();
    // The service panel's two commands: all = true forgets every known unit
    // and deletes KnownDevices.json; false keeps them with no last connection.
    void forgetDevices(bool all);

private:
    template <typename Call>
    void tell(const char* operation, Call&& call);
    template <typename Body>
    void guarded(const char* operation, Body&& body);
    void saveRecordOf(IKalvostarDevice& transport);
    void release(std::shared_ptr<KalvostarDevice> device);
    ReturnValue initBle();

    norvik::Clock& clock;
    std::unique_ptr<IDeviceDetector> usbDetector;
    std::unique_ptr<IDeviceDetector> bleDetector;
    // Re-entrant; held over every detector report, including the listener's calls.
    juce::CriticalSection devicesLock;
    DeviceMap devices;
    KalvostarDeviceManagerListener* const listener;
    IKnownDevices* store = nullptr;
    std::function<void()> releaseStore;
    const juce::File downloadFolder;
    std::atomic<ReturnValue> bleInitResult{ReturnValue::Ok};
    // Releases lost devices; last, so it is made after everything a task may touch.
    norvik::SerialExecutor executor;

    JUCE_DECLARE_WEAK_REFERENCEABLE(KalvostarDeviceManager)
};

} // namespace norvik::kalvostar
