#pragma once

#include "interfaces/CallGate.h"
#include "interfaces/IKalvostarDevice.h"
#include "interfaces/TimedMutex.h"

#include "SimpleBLE/Safe.h"

#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvik::kalvostar
{

class BLEDetector;

// The Bluetooth LE half of one unit: named messages over the maker's GATT
// service (the name written to the request characteristic, the value read
// from or written to the value characteristic), the unit's notifications,
// and files sent in flow-controlled chunks. Made by the BLE detector; lives
// only in std::shared_ptr.
class KalvostarBLEDevice : public IKalvostarDevice, public std::enable_shared_from_this<KalvostarBLEDevice>
{
public:
    // Upload chunk: 0x22, the 24-bit index, at most this many file bytes.
    static constexpr std::size_t uploadChunkBytes = 505;
    // A unit that sends no acknowledgement within this time is asked for the next chunk anyway.
    static constexpr std::chrono::milliseconds defaultAcknowledgementTimeout{5000};
    static constexpr std::chrono::milliseconds valueRetryPause{10};

    // `detector` may be null. The clock stamps lastConnected and paces the
    // lock's retries and the value-write retry.
    KalvostarBLEDevice(std::shared_ptr<SimpleBLE::Safe::Peripheral> peripheral, BLEDetector* detector,
                       norvik::Clock& clock = norvik::systemClock());
    ~KalvostarBLEDevice() override;

    void uploadTick() override;

    ReturnValue initialize() override;
    ReturnValue connect() override;
    bool isConnectable() override;
    bool isConnected() override;
    ReturnValue disconnect() override;
    ReturnValue getValue(const std::string& key, std::string& value) override;
    ReturnValue setValue(const std::string& key, const std::string& value) override;
    ReturnValue setValueBinary(const std::string& key, const std::vector<uint8_t> value) override;
    ReturnValue readMessage(IMessage& message) override;
    ReturnValue writeMessage(IMessage& message) override;
    std::string getName() override;
    std::string getSerialNumber() override;
    int getRegion() override;
    std::string getBleAddress() override;
    KnownDeviceRecord getKnownDeviceRecord() override;
    void applyKnownDeviceRecord(KnownDeviceRecord record) override;
    bool isRemovalPending() override;
    bool markForRemoval() override;
    void clearLastConnected() override;
    void abortPendingLocks() override;
    void resumeLocks() override;
    void upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                juce::Thread* thread) override;

    // For the detector.
    void setLastSeen(int64_t milliseconds);
    int64_t getLastSeen() const;
    std::shared_ptr<SimpleBLE::Safe::Peripheral> getPeripheral() const;
    int64_t getLastConnected() const;

    void setAcknowledgementTimeout(std::chrono::milliseconds timeout);

    // The upload data record of one chunk: 0x22, the index's low 24 bits big-endian, the bytes.
    static void makeUploadChunk(uint32_t index, const uint8_t* bytes, std::size_t length, std::vector<uint8_t>& record);

private:
    enum class ValueForm
    {
        Text,  // the bytes before the first zero byte
        Bytes, // every byte
    };

    ReturnValue exchangeWrite(const std::string& key, const std::string& value, ValueForm form);
    // Writes the message name under the lock, then runs `then` still under it.
    template <typename Then>
    ReturnValue exchange(const std::string& key, Then&& then);
    ReturnValue sendBinary(const std::string& key, const uint8_t* bytes, std::size_t length);
    void onConnected();
    void onDisconnected();
    void onNotification(const SimpleBLE::ByteArray& payload);
    // False when the unit is gone or the thread should exit.
    bool waitForAcknowledgement(juce::Thread* thread);
    void uploadFailed(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener, double progress,
                      const juce::String& why);
    int64_t nowMs() const;

    const std::shared_ptr<SimpleBLE::Safe::Peripheral> peripheral;
    norvik::Clock& clock;

    // Identity texts are written by the connected handler and the detector's
    // threads and read anywhere: a small lock of their own.
    mutable std::mutex identityLock;
    std::string serialNumber;
    std::atomic<int> region{0};
    std::atomic<int64_t> lastSeen{0};
    std::atomic<int64_t> lastConnected{0};
    std::string address;
    std::string name;
    std::string bleAddress;
    std::atomic<bool> removalPending{false};
    std::atomic<bool> disconnectRequested{false};
    SimpleBLE::ByteArray binaryValue;
    std::vector<uint8_t> chunkBuffer;
    TimedMutex lock;
    juce::WaitableEvent tickEvent;
    std::atomic<int64_t> acknowledgementTimeoutMs{defaultAcknowledgementTimeout.count()};
    std::shared_ptr<CallGate<BLEDetector>> detector;
};

} // namespace norvik::kalvostar
