#pragma once

#include "devices/usb/KalvostarUSBDevice.h"
#include "interfaces/IDeviceDetector.h"
#include "interfaces/TimedMutex.h"
#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"
#include "nvk/NorvikDeviceID.h"
#include "nvk/UsbDetection.h"
#include "usb/KalvostarUSBDeviceLists.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace norvik::kalvostar
{

class USBDetector;

// One hot-plug event as the re-synchronisation takes it. The code is the
// product group's base plus 1 for an arrival, so even codes are removals.
struct HotplugEvent
{
    static constexpr int secondHeadphonesBase = 0;
    static constexpr int headphonesBase = 2;
    static constexpr int transmitterBase = 4;

    USBDetector* detector = nullptr;
    // Vendor id, product id and the unit's instance text, as the USB layer gives them.
    NVK::NorvikDeviceID id;
    int code = headphonesBase + 1;

    bool isRemoval() const { return code % 2 == 0; }

    // The event for a call of the USB layer's hot-plug thread; none for a
    // product outside the groups.
    static std::optional<HotplugEvent> fromHotplug(USBDetector* detector, const NVK::NorvikDeviceID& id, bool arrived);
    // The event of init and of a re-synchronisation that was held back: no
    // unit of its own, an arrival.
    static HotplugEvent resynchronisation(USBDetector* detector);
};

// A unit in the detector's map: its USB identity and the BLE address it reported.
struct USBDeviceKey
{
    NVK::NorvikDeviceID id;
    std::string bleAddress;

    // By vendor id, product id, instance text, then BLE address (texts byte by byte).
    bool operator<(const USBDeviceKey& other) const;
};

// Finds the product family's units on USB: one KalvostarUSBDevice per present
// unit whose BLE address it can read, kept in step with every hot-plug event
// by a re-synchronisation of the whole map with a fresh enumeration. Reports
// to its listener on the thread that runs the re-synchronisation.
class USBDetector : public IDeviceDetector
{
public:
    using StartDetection = std::function<std::unique_ptr<NVK::UsbDetectionThread>(NVK::UsbDetectionThread::Callback,
                                                                                  const NVK::SupportedDeviceIdList&)>;

    // A held-back re-synchronisation is tried again this often while it waits.
    static constexpr std::chrono::milliseconds resyncRetry{1000};
    static constexpr int bleAddressReads = 3;

    explicit USBDetector(IDeviceDetectorListener* listener, norvik::Clock& clock = norvik::systemClock(),
                         StartDetection startDetection = &NVK::startUsbDetection);
    ~USBDetector() override;
    USBDetector(const USBDetector&) = delete;
    USBDetector& operator=(const USBDetector&) = delete;

    // Makes the enumerator and reports the units present now; always 0.
    ReturnValue init() override;
    // Starts hot-plug detection; always 0 (a failure to start is logged and
    // leaves isScanning false).
    ReturnValue scanStart() override;
    ReturnValue scanStop() override;
    bool isScanning() override;
    void deinit() override;
    // Forgets every unit without reports; workers are not stopped.
    void clearDevices() override;
    // Stops the unit's worker and reports it lost; its USB device stays open.
    void forgetDevice(std::weak_ptr<IKalvostarDevice> device) override;

    // The re-synchronisation, under the detector's lock. While another unit
    // transfers a file it is held back until the transfer ends.
    void handleHotplugEvent(const HotplugEvent& event);
    // What the hot-plug thread calls; an exception is logged, never passed on.
    void hotplugCallback(const NVK::NorvikDeviceID& id, bool arrived);
    // After a transport's connect: its listener hears deviceUpdated when the map holds it.
    void notifyDeviceUpdated(KalvostarUSBDevice& transport);
    // A transport's file transfer ended: a held-back re-synchronisation runs now.
    void transferEnded();

    // The number of listed devices that the last init found.
    int getPresentCount() const { return presentCount.load(); }
    std::shared_ptr<CallGate<USBDetector>> link() const { return selfLink; }

    // The key of a device object: its id and "mac_ble_adv", read up to three
    // times; empty address when it never answers (not open, DFU mode).
    static USBDeviceKey makeDeviceKey(KalvostarNorvikDevice& device);
    // 0 headphones, 1 second headphone model, 2 transmitter, 3 none of the groups.
    static int deviceTypeOf(const NVK::NorvikDeviceID& id);

private:
    using DeviceMap = std::map<USBDeviceKey, std::shared_ptr<KalvostarUSBDevice>>;
    using PresentUnits = std::map<USBDeviceKey, std::shared_ptr<KalvostarNorvikDevice>>;

    template <typename Call>
    void tell(const char* operation, Call&& call);
    void handleGuarded(const HotplugEvent& event);
    // The steps of a re-synchronisation, all under devicesLock.
    bool transferRunsOnOtherUnit(const HotplugEvent& event) const;
    void stopWorkerOfLeavingUnit(const HotplugEvent& event);
    PresentUnits enumeratePresent();
    void dropLostUnits(const PresentUnits& present);
    void takeUpPresentUnits(const PresentUnits& present);
    void holdBack();
    void runResynchronisations(WorkerThread& self);

    IDeviceDetectorListener* const listener;
    norvik::Clock& clock;
    const StartDetection startDetection;
    std::unique_ptr<KalvostarUSBDeviceLists> deviceLists;
    std::mutex hotplugMutex;
    std::unique_ptr<NVK::UsbDetectionThread> hotplugThread;
    std::atomic<int> presentCount{0};
    TimedMutex devicesLock;
    DeviceMap devices;

    // Set when a re-synchronisation could not run (transfer guard, lock busy).
    std::atomic<bool> resyncPending{false};
    const std::shared_ptr<CallGate<USBDetector>> selfLink;
    // Runs held-back re-synchronisations; last, so it stops first.
    WorkerThread resyncThread;
};

} // namespace norvik::kalvostar
