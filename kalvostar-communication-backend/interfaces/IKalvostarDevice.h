#pragma once

#include "core/IMessage.h"
#include "core/ReturnValue.h"
#include "interfaces/CallGate.h"
#include "interfaces/KnownDeviceRecord.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace norvik::kalvostar
{

// Defined with the notification decoder; the device layer passes it on unread.
struct DeviceStatusRecord;

class IKalvostarDevice;

// The file being sent to a unit.
struct UploadRecord
{
    juce::MemoryBlock data;
    juce::String path;
    int64_t startMs = 0;
    // Acknowledgement interval of the upload: 1 or 100.
    uint64_t ackInterval = 1;
};

// Decoded notifications and transfer progress, as the application receives them.
// Called on device-layer threads.
class IKalvostarDeviceNotificationsListener
{
public:
    // Events of transferProgress.
    enum TransferEvent : int
    {
        DownloadStarted = 0,
        DownloadData = 1,
        DownloadFinished = 2,
        UploadStarted = 3,
        UploadProgress = 4,
        UploadFinished = 5,
    };

    virtual void statusReceived(IKalvostarDevice* device, const DeviceStatusRecord& status) = 0;
    virtual void batteryStatusReceived(IKalvostarDevice* device, int level, bool flag1, bool flag2, bool flag3) = 0;
    virtual void uwbRssiReceived(IKalvostarDevice* device, int value) = 0;
    // event[0] is the event code, event[1] its value.
    virtual void deviceEventReceived(IKalvostarDevice* device, const int event[2]) = 0;
    virtual void parameterChanged(IKalvostarDevice* device, const std::string& key, const std::string& value) = 0;
    virtual void transferProgress(int event, int deviceType, bool ok, const std::string& name, uint32_t size,
                                  float progress, float rate) = 0;
    virtual void gapLogReceived(IKalvostarDevice* device, const std::string& text) = 0;
    virtual void gapFileUploadFinished(IKalvostarDevice* device) = 0;
    virtual ~IKalvostarDeviceNotificationsListener() = default;
};

// File-transfer events; the base bodies ignore them.
class IDownloadUploadEventListener
{
public:
    virtual void downloadStarted(std::string name, uint32_t size);
    virtual void downloadChunkReceived(uint32_t sequence, const uint8_t* data, uint32_t length);
    virtual void downloadFinished();
    virtual void uploadStarted();
    virtual void uploadFinished();
    virtual void uploadTick();
    virtual ~IDownloadUploadEventListener() = default;
};

// The device interface: the BLE and USB transports and the logical device
// that joins them. The parameter layer uses only readMessage and writeMessage.
class IKalvostarDevice : public IDownloadUploadEventListener
{
public:
    using DeviceType = device_type::DeviceType;
    using enum device_type::DeviceType;

    // Bits of transportKind in the logical device; the value itself in a transport.
    static constexpr int bleTransport = 1;
    static constexpr int usbTransport = 2;

    // Receives the raw bytes of every notification a transport gets.
    class INotificationsListenerInternal
    {
    public:
        virtual void notificationReceived(IKalvostarDevice* source, const uint8_t* data, std::size_t size) = 0;
        virtual ~INotificationsListenerInternal() = default;

    protected:
        // Protected so that an owner can empty its weak references early in
        // its destructor (masterReference.clear()), before its members go.
        JUCE_DECLARE_WEAK_REFERENCEABLE(INotificationsListenerInternal)
    };

    IKalvostarDevice() = default;
    IKalvostarDevice(const IKalvostarDevice&) = delete;
    IKalvostarDevice& operator=(const IKalvostarDevice&) = delete;
    ~IKalvostarDevice() override;

    virtual ReturnValue initialize() = 0;
    virtual ReturnValue connect() = 0;
    virtual bool isConnectable() = 0;
    virtual bool isConnected() = 0;
    virtual ReturnValue disconnect() = 0;
    virtual ReturnValue getValue(const std::string& key, std::string& value) = 0;
    virtual ReturnValue setValue(const std::string& key, const std::string& value) = 0;
    virtual ReturnValue setValueBinary(const std::string& key, const std::vector<uint8_t> value) = 0;
    virtual ReturnValue readMessage(IMessage& message) = 0;
    virtual ReturnValue writeMessage(IMessage& message) = 0;
    virtual std::string getName() = 0;
    virtual std::string getSerialNumber() = 0;
    virtual int getRegion() = 0;
    virtual std::string getBleAddress() = 0;
    virtual KnownDeviceRecord getKnownDeviceRecord() = 0;
    virtual void applyKnownDeviceRecord(KnownDeviceRecord record) = 0;
    virtual void setTransferActive(bool active);
    virtual bool isRemovalPending();
    virtual bool markForRemoval() = 0;
    virtual void clearLastConnected() = 0;
    virtual void abortPendingLocks();
    virtual void resumeLocks();
    virtual void setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs);
    virtual void upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                        juce::Thread* thread) = 0;

    // Points the raw-notification hand-over at the target, or clears it for null.
    // Waits for a hand-over in progress, so a removed target is never called
    // after this returns.
    void setNotificationsListenerInternal(INotificationsListenerInternal* listener);
    // Clears the hand-over only while it still points at `listener`, with the same wait.
    void releaseNotificationsListenerInternal(INotificationsListenerInternal* listener);
    // Hands one notification's bytes to the target, if any. Transports deliver
    // through this rather than reading notificationsListenerInternal themselves.
    void forwardNotification(const uint8_t* data, std::size_t size);

    // Not owned; while null every event is dropped.
    IKalvostarDeviceNotificationsListener* notificationsListener = nullptr;
    // Weak, so a transport can outlive the logical device that owns it.
    juce::WeakReference<INotificationsListenerInternal> notificationsListenerInternal;
    // Changed under the logical device's transport lock while others read it.
    std::atomic<int> transportKind{0};
    int deviceType = UnknownType;
    std::atomic<bool> transferActive{false};

private:
    // Guards notificationsListenerInternal for a read or a swap only; the
    // hand-over itself runs outside it and is waited for through handOversInside.
    std::mutex internalListenerGuard;
    CallsInside handOversInside;
};

} // namespace norvik::kalvostar
