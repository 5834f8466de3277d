#pragma once

#include "devices/UploadRecords.h"
#include "interfaces/CallGate.h"
#include "interfaces/IKalvostarDevice.h"
#include "interfaces/TimedMutex.h"
#include "norvik/Clock.h"
#include "usb/KalvostarNorvikDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvik::kalvostar
{

class USBDetector;

// The USB half of one unit: its named messages over the product family's USB
// device object, the unit's notifications from that object's worker, the
// driver's sample rate and buffer size, and files in "upload" chunks.
// Always held by std::shared_ptr.
class KalvostarUSBDevice final : public IKalvostarDevice, public KalvostarNorvikDeviceNotificationsListener
{
public:
    enum class Operation
    {
        Get,
        Set,
        SetBinary,
    };

    // Result of the USB layer's integer answer to one operation: 0 done, -1 busy
    // retries used up, -2 device status 13, -3 malformed answer, else the unit's status.
    static ReturnValue resultOf(Operation operation, int code);

    // The device object must be open: its information is read here. The
    // detector may be null.
    KalvostarUSBDevice(std::shared_ptr<KalvostarNorvikDevice> device, USBDetector* detector,
                       norvik::Clock& clock = norvik::systemClock());
    ~KalvostarUSBDevice() override;

    ReturnValue initialize() override;
    // Opens, reads "serial_no" and "regulatory_region", starts the notification
    // worker and reports to the detector.
    ReturnValue connect() override;
    bool isConnectable() override;
    bool isConnected() override;
    // Stops the worker; the USB device stays open.
    ReturnValue disconnect() override;
    ReturnValue getValue(const std::string& key, std::string& value) override;
    ReturnValue setValue(const std::string& key, const std::string& value) override;
    ReturnValue setValueBinary(const std::string& key, const std::vector<uint8_t> value) override;
    // Sample rate and buffer size messages go to the driver's settings, the
    // rest by name.
    ReturnValue readMessage(IMessage& message) override;
    ReturnValue writeMessage(IMessage& message) override;
    std::string getName() override;
    std::string getSerialNumber() override;
    int getRegion() override;
    std::string getBleAddress() override;
    KnownDeviceRecord getKnownDeviceRecord() override;
    void applyKnownDeviceRecord(KnownDeviceRecord record) override;
    // Ending a transfer lets the detector take up hot-plug events it held back.
    void setTransferActive(bool active) override;
    bool isRemovalPending() override;
    bool markForRemoval() override;
    void clearLastConnected() override;
    void abortPendingLocks() override;
    void resumeLocks() override;
    void setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs) override;
    void upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                juce::Thread* thread) override;

    // From the USB device object's worker thread.
    void notificationReceived(const uint8_t* data, uint64_t length) override;

    // Whether reading "mac_ble_adv" at construction raised no exception.
    bool hasBleAddress() const;
    std::shared_ptr<KalvostarNorvikDevice> getNorvikDevice() const;
    // Takes the object a re-enumeration made for the same unit; a connected
    // transport connects again on it.
    void replaceNorvikDevice(std::shared_ptr<KalvostarNorvikDevice> device);
    // Stops the notification worker of the current device object.
    void stopNotificationWorker();

    // How this half sends a file's chunks; tests may shorten the retry pause.
    UploadChunking chunking;

private:
    template <typename Call>
    ReturnValue exchange(Operation operation, Call&& call);
    ReturnValue driverSetting(IMessage& message, uint8_t kind, bool read);
    void reportConnected();
    int64_t wallMilliseconds() const;

    norvik::Clock& clock;
    // Serialises every exchange with the device object and its replacement.
    TimedMutex deviceLock;
    // Guards the pointer for a copy or a swap only.
    mutable std::mutex deviceMutex;
    std::shared_ptr<KalvostarNorvikDevice> usbDevice;
    std::atomic<bool> connected{false};

    mutable std::mutex stateMutex;
    std::string name;
    std::string usbSerialString;
    std::string serialNumber;
    int region = 0;
    std::string bleAddress;
    std::string macBtUuid;
    int64_t lastConnected = 0;

    std::atomic<int> removalPending{0};
    std::shared_ptr<CallGate<USBDetector>> detector;
    bool bleAddressRead = false;
};

} // namespace norvik::kalvostar
