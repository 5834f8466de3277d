#pragma once

// Test transports: the BLE and the USB half of a simulated unit, speaking to
// its message store by name. They keep the result codes, locks, identity
// reads and upload chunking of the real halves, so the logical device can be
// tested before (and apart from) the radio and the driver.

#include "devices/UploadRecords.h"
#include "interfaces/IKalvostarDevice.h"
#include "interfaces/TimedMutex.h"
#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"
#include "sim/SimulatedUnit.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace norvik::kalvostar::testing
{

class SimTransport : public IKalvostarDevice
{
public:
    enum class Half
    {
        Ble,
        Usb,
    };

    enum class Op
    {
        Connect,
        Disconnect,
        Get,
        Set,
        SetBinary,
    };

    // The codes the real half gives for each kind of failure.
    struct Codes
    {
        ReturnValue notConnected;
        ReturnValue lockFailed;
        ReturnValue connectFailed;
        ReturnValue getFailed;
        ReturnValue setFailed;
        ReturnValue binaryFailed;
    };

    SimTransport(Half half, std::shared_ptr<sim::SimulatedUnit> unit, norvik::Clock& clock = norvik::systemClock());
    ~SimTransport() override;

    static std::shared_ptr<SimTransport> ble(std::shared_ptr<sim::SimulatedUnit> unit,
                                             norvik::Clock& clock = norvik::systemClock());
    static std::shared_ptr<SimTransport> usb(std::shared_ptr<sim::SimulatedUnit> unit,
                                             norvik::Clock& clock = norvik::systemClock());

    Half half() const { return which; }
    const Codes& codes() const { return resultCodes; }
    sim::SimulatedUnit& simulatedUnit() { return *unit; }

    // After `skip` calls that go through, the next `count` calls of `op` (for
    // key, or any key when empty) give `result` without reaching the unit.
    void failNext(Op op, const std::string& key, ReturnValue result, int count = 1, int skip = 0);
    // The next call of `op` for key throws std::runtime_error.
    void throwNext(Op op, const std::string& key);
    // The unit is gone: connects fail and every exchange fails as not connected.
    void unplug();
    // Runs at the start of every connect, on the connecting thread.
    void setConnectHook(std::function<void()> hook);

    // Hands every queued notification of the unit to the internal listener on
    // the calling thread; returns how many.
    std::size_t pumpNotifications();
    // With this on, a connect starts a worker that hands notifications over as
    // they come, as the real halves do.
    void setNotificationWorker(bool on);

    int connects() const { return connectCount.load(); }
    int disconnects() const { return disconnectCount.load(); }
    // Every call, in order ("connect", "get version", "set-binary upload"),
    // also those that an injected result or the lock turned away.
    std::vector<std::string> exchanges() const;
    void clearExchanges();

    // The pauses last set through setNotificationIntervals (the USB half's
    // worker starts with 5, 10 and 10 ms).
    struct NotificationPauses
    {
        int withinBurstMs = 5;
        int afterBurstMs = 10;
        int idleMs = 10;
        bool operator==(const NotificationPauses&) const = default;
    };
    NotificationPauses notificationPauses() const;

    // Upload chunking of this half; tests may shorten the retry pause.
    UploadChunking chunking;
    std::string macBtUuid;

    // IKalvostarDevice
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
    void setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs) override;
    void upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                juce::Thread* thread) override;

private:
    using Key = std::tuple<Op, std::string>;

    // An injected result or throw for this call, else nullopt.
    std::optional<ReturnValue> injected(Op op, const std::string& key);
    ReturnValue exchange(Op op, const std::string& key, const std::function<uint32_t()>& talk);
    void startWorker();
    void stopWorker();
    void waitForAck(juce::Thread* thread);

    const Half which;
    const Codes resultCodes;
    std::shared_ptr<sim::SimulatedUnit> unit;
    norvik::Clock& clock;
    TimedMutex lock;

    mutable std::mutex state;
    std::map<Key, std::vector<std::optional<ReturnValue>>> failures;
    std::function<void()> connectHook;
    std::map<Key, int> throws;
    std::vector<std::string> log;
    std::string serialNumber;
    int region = 0;
    std::string bleAddress;
    int64_t lastConnected = 0;
    bool connectedFlag = false;
    bool unplugged = false;
    bool workerWanted = false;
    NotificationPauses pauses;

    std::atomic<bool> removalPending{false};
    std::atomic<int> connectCount{0};
    std::atomic<int> disconnectCount{0};

    std::mutex ackMutex;
    std::condition_variable ackSignal;
    bool ackPending = false;

    std::mutex workerMutex;
    std::unique_ptr<norvik::WorkerThread> worker;
};

} // namespace norvik::kalvostar::testing
