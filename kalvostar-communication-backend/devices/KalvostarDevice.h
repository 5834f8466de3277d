#pragma once

#include "interfaces/DeviceRecords.h"
#include "interfaces/IKalvostarDevice.h"
#include "interfaces/TimedMutex.h"
#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"
#include "protocol/SessionAPI.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvik::kalvostar
{

// One physical unit: joins its BLE and USB transports, routes every exchange
// to the transport that carries its traffic, connects it with the parameter
// API that fits its firmware and hands its notifications to that API.
// Always held by std::shared_ptr; threads hold std::weak_ptr.
class KalvostarDevice : public IKalvostarDevice,
                        public IKalvostarDevice::INotificationsListenerInternal,
                        public std::enable_shared_from_this<KalvostarDevice>
{
public:
    // Called on the connect or disconnect thread with the result.
    using Callback = std::function<void(ReturnValue, std::weak_ptr<KalvostarDevice>)>;

    // What startUpload sends; any other value sends the file with no name.
    enum FileKind : int
    {
        NoFile = -1,
        TestImage = 0,       // "test.bin"
        Firmware = 1,        // "firmware.bin"
        UnifiedFirmware = 2, // "firmware_unified.bin"
    };

    class UploadThread;

    explicit KalvostarDevice(std::shared_ptr<IKalvostarDevice> firstTransport,
                             norvik::Clock& clock = norvik::systemClock());
    ~KalvostarDevice() override;

    // File transfer events, called on the thread that delivers notifications.
    void downloadStarted(std::string name, uint32_t size) override;
    void downloadChunkReceived(uint32_t sequence, const uint8_t* data, uint32_t length) override;
    void downloadFinished() override;
    void uploadStarted() override;
    void uploadFinished() override;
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
    void setTransferActive(bool active) override;
    bool isRemovalPending() override;
    bool markForRemoval() override;
    void clearLastConnected() override;
    void abortPendingLocks() override;
    void resumeLocks() override;
    void setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs) override;
    void upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                juce::Thread* thread) override;

    // Raw bytes from a transport: decoded by the session while connected, else
    // dropped. The destructor waits for a call in progress, so a listener must
    // not drop the device's last owner from inside one of its calls.
    void notificationReceived(IKalvostarDevice* source, const uint8_t* data, std::size_t size) override;

    // Connect or disconnect on a thread of their own; returns at once.
    void connectAsync(Callback callback);
    void disconnectAsync(Callback callback);

    // Adds, replaces or (with an empty pointer) removes a transport. Traffic
    // stays on the transport it had until the next connect.
    void setUSBDevice(std::shared_ptr<IKalvostarDevice> transport);
    void setBLEDevice(std::shared_ptr<IKalvostarDevice> transport);
    // The transports present now; empty when the unit has none of that kind.
    std::shared_ptr<IKalvostarDevice> getUSBDevice() const;
    std::shared_ptr<IKalvostarDevice> getBLEDevice() const;

    // 0 none, 1 BLE, 2 USB.
    int getActiveTransport() const;
    std::shared_ptr<SessionAPI> getSessionAPI() const;
    // For the owner, which sets and clears their abort flags around its device thread.
    TimedMutex* getTransportLock();
    TimedMutex* getSessionLock();
    DeviceInfoRecord getDeviceInfo() const;
    DeviceVersionRecord getVersion() const;
    bool needsFirmwareUpdate() const;

    // Session commands, each under the session lock.
    ReturnValue tick();
    // Sends the reset, then disconnects; the first failure is the result.
    ReturnValue factoryReset();
    std::string identify();
    void identifyOff();
    bool setUwbConfig(const std::string& config);
    void setUwbRegion(int region, int value);
    void setMeters(bool on);
    bool probeResponsive();

    // Sends the file on an upload thread; a running upload is stopped first.
    void startUpload(juce::File file, int fileKind);
    void stopUpload();

    // The application's listener. Set and clear it here, not through the base
    // field: once this returns, the listener it replaced is not called again.
    // A call already running on another thread is waited for, so never clear
    // it on a thread that such a call waits for.
    void setNotificationsListener(IKalvostarDeviceNotificationsListener* listener);

    // Where files received from the unit are written: the program gives the
    // folder "DeviceFiles" in its own folder. Until a folder is set, a
    // received file is reported as failed and written nowhere.
    void setDownloadFolder(const juce::File& folder);

    // The file name that a name sent by the unit stands for: its last path
    // component, or empty when that is unusable ("", ".", "..", or one
    // holding ':' or a control character).
    static std::string safeDownloadFileName(const std::string& nameFromUnit);

private:
    struct Transports
    {
        std::shared_ptr<IKalvostarDevice> usb;
        std::shared_ptr<IKalvostarDevice> ble;
        int kind = 0;

        // USB first; BLE only when it is the sole transport.
        std::shared_ptr<IKalvostarDevice> present() const;
    };

    class TrafficWatch;

    static ReturnValue doConnect(const std::weak_ptr<KalvostarDevice>& weak);
    static ReturnValue doDisconnect(const std::weak_ptr<KalvostarDevice>& weak);
    static void launch(const char* name, std::weak_ptr<KalvostarDevice> weak, Callback callback,
                       ReturnValue (*operation)(const std::weak_ptr<KalvostarDevice>&));
    ReturnValue connectWithTransportUp();
    ReturnValue readVersion(std::string& text);
    void refreshDeviceInfo();
    std::unique_ptr<SessionAPI::Impl> selectCompatibleApi();
    void resetSessionApi();

    Transports transports() const;
    // USB first, then BLE; only those present.
    template <typename Call>
    void forEachTransport(Call&& call) const;
    std::shared_ptr<IKalvostarDevice> activeTransportPtr() const;
    void setTransport(int bit, std::shared_ptr<IKalvostarDevice> transport);
    template <typename Exchange>
    ReturnValue exchange(Exchange&& operation);
    ReturnValue noteTraffic(ReturnValue result);
    template <typename Result, typename Call>
    Result withSession(Result otherwise, Call&& call);

    template <typename Call>
    void withListener(Call&& call);
    void sendTransferProgress(int event, bool ok, const std::string& name, uint64_t size, float progress, float rate);
    void reportUploadFailed(float progress);
    int64_t wallMilliseconds() const;
    float rateSince(int64_t startMs, uint64_t bytes) const;
    bool writeDownload(const juce::File& file, const std::vector<uint8_t>& bytes) const;

    norvik::Clock& clock;

    // A file being received from the unit.
    mutable std::mutex downloadMutex;
    std::string downloadName;
    uint64_t downloadSize = 0;
    uint32_t downloadNextSequence = 0;
    uint64_t downloadReceived = 0;
    bool downloadFailed = false;
    std::vector<uint8_t> downloadBuffer;
    int64_t downloadStartMs = 0;
    juce::File downloadFolder;

    // The file being sent; written by the upload thread before it sends.
    std::mutex uploadRecordMutex;
    UploadRecord uploadRecord;
    std::recursive_mutex uploadControl;
    std::unique_ptr<UploadThread> uploadThread;

    // Guards the two pointers and transportKind for a copy or a swap only.
    mutable std::mutex transportsMutex;
    std::shared_ptr<IKalvostarDevice> usbDevice;
    std::shared_ptr<IKalvostarDevice> bleDevice;

    mutable std::mutex infoMutex;
    std::string versionText;
    DeviceInfoRecord info;

    mutable std::mutex sessionApiMutex;
    std::shared_ptr<SessionAPI> sessionApi;

    std::atomic<int> activeTransport{0};
    std::atomic<bool> connected{false};
    // Every call into the application's listener goes through here.
    CallGate<IKalvostarDeviceNotificationsListener> listenerGate;
    TimedMutex transportLock;
    TimedMutex sessionLock;
};

// Sends one file: reads it, writes the start records and hands the chunks to
// the device's active transport. Holds the device only one step at a time.
class KalvostarDevice::UploadThread
{
public:
    static constexpr const char* threadName = "KalvostarDevice::UploadThread";

    UploadThread(std::weak_ptr<KalvostarDevice> device, juce::File file, int fileKind);
    ~UploadThread();

    UploadThread(const UploadThread&) = delete;
    UploadThread& operator=(const UploadThread&) = delete;

    void start();
    // Asks the thread to end at its next check; the transports see it through exitFlag.
    void signalStop();
    // Signals and joins.
    void stop();
    bool isRunning() const;
    bool isCurrentThread() const;

    // The name the unit gets for a file kind.
    static std::string fileNameFor(int fileKind);

private:
    // The transports' upload polls juce::Thread's exit flag; this object only
    // carries that flag and never runs.
    struct ExitFlag : juce::Thread
    {
        ExitFlag() : juce::Thread(UploadThread::threadName) {}
        void run() override {}
    };

    class ProgressRelay;

    void run();
    void send();
    bool stopRequested() const;
    // The steps of send; false ends the upload.
    bool readFile(KalvostarDevice& dev);
    bool clearEarlierTransfer(KalvostarDevice& dev);
    bool sendStartRecord(KalvostarDevice& dev);
    void sendChunks(KalvostarDevice& dev);
    // Between two steps: stops when asked, else takes the device anew; false
    // (and an empty `dev`) once the device is gone, false when it is no longer connected.
    bool nextStep(std::shared_ptr<KalvostarDevice>& dev);

    std::weak_ptr<KalvostarDevice> device;
    juce::File file;
    int fileKind;
    ExitFlag exitFlag;
    std::atomic<std::thread::id> threadId;
    // Last: stopped and joined before the members it uses go.
    norvik::WorkerThread worker;
};

} // namespace norvik::kalvostar
