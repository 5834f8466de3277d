#pragma once

// The device side of one simulated unit, independent of how it is reached
// (simulated USB driver, simulated BLE backend).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvik::sim
{

enum class DeviceKind
{
    Headphones,
    Transmitter
};

enum class DfuOutcome
{
    Succeed, // progress in four steps, then done; the unit restarts in APP mode
    Fail,    // two polls running, then failed with dfuFailStatus; the unit stays in DFU mode
    Stall    // stops at half the image and reports running for ever
};

struct FirmwareApi
{
    uint16_t major = 1;
    uint16_t minor = 1;
    uint16_t patch = 11;
};

// The firmware release the "version" text names after its "v".
struct FirmwareRelease
{
    uint16_t major = 0;
    uint16_t minor = 0;
};

struct UnitConfig
{
    DeviceKind kind = DeviceKind::Headphones;
    uint16_t vendorId = 0xFFF0;
    uint16_t productId = 0x000E;
    std::string serialNumber = "SIM0001";
    std::string manufacturer = "Kalvostar";
    std::string productName = "NVH";
    uint16_t releaseBcd = 0x0111;
    // Empty: made from the serial number, so two units never share the key
    // that joins a unit's USB and BLE halves. Locally administered addresses
    // ("0E:..."), clearly not a real unit's.
    std::string bleAddress;
    int regulatoryRegion = 1;
    FirmwareApi firmwareApi;
    // Empty: the API version's major and minor.
    std::optional<FirmwareRelease> firmwareRelease;
    uint32_t sampleRate = 48000;
    bool hasDfuInterface = true;
    uint8_t dfuInterfaceNumber = 3;
    bool startInDfuMode = false;
    DfuOutcome dfuOutcome = DfuOutcome::Succeed;
    uint32_t dfuFailStatus = 0x0A;
};

// How the next answer to a request is spoiled.
struct AnswerFault
{
    std::optional<uint16_t> type;
    std::optional<uint16_t> length;
    std::optional<uint32_t> status;
    bool persistent = false; // every answer from now on, not only the next
};

struct ReceivedSet
{
    std::string name;
    std::string value; // bytes as received
};

// A file sent to the unit with the "upload" message, as far as it arrived.
struct ReceivedUpload
{
    bool started = false; // a start record arrived
    std::string name;
    uint32_t size = 0;
    uint16_t ackInterval = 0;
    std::string bytes;
    std::vector<uint32_t> chunkIndices; // chunks taken, in order
    bool complete = false;
};

struct DfuProgress
{
    uint32_t state = 0;
    uint32_t current = 0;
    uint32_t total = 0;
    uint32_t dfuStatus = 0;
};

class SimulatedUnit
{
public:
    static constexpr uint32_t dfuStateRunning = 4;
    static constexpr uint32_t dfuStateDone = 5;
    static constexpr uint32_t dfuStateFailed = 6;

    // Statuses of the unit's own beyond the family's records (usb/UsbApi.h).
    static constexpr uint32_t statusUnknownMessage = 1;
    static constexpr uint32_t statusBadRequest = 22;

    explicit SimulatedUnit(UnitConfig config);
    virtual ~SimulatedUnit() = default;

    const UnitConfig& config() const { return cfg; }

    bool inDfuMode() const;
    // Every restart counts: a transport treats the unit as newly attached.
    uint64_t generation() const;
    void rebootInto(bool dfuMode);
    // Told after every restart (reboot, start and end of a DFU download), so a
    // transport can report the unit gone and back.
    void setRestartObserver(std::function<void()> observer);

    uint32_t sampleRate() const;
    bool setSampleRate(uint32_t rate);
    static bool isSupportedSampleRate(uint32_t rate);

    // The USB configuration descriptor of the current mode.
    std::vector<uint8_t> configurationDescriptor() const;

    void startDfuDownload(const std::vector<uint8_t>& image, uint32_t flags);
    DfuProgress pollDfu();
    std::vector<uint8_t> installedFirmware() const;
    uint32_t lastDfuFlags() const;

    // Memory requests of the transport: a record written to or read from an
    // address of the unit. Answers the number of bytes taken or given.
    // Address 0 takes requests and gives their answers; address 1 gives the
    // next queued notification.
    virtual size_t memoryWrite(uint16_t address, const uint8_t* bytes, size_t length);
    virtual size_t memoryRead(uint16_t address, uint8_t* buffer, size_t length);

    // The message store: raw value bytes by message name.
    std::optional<std::string> value(const std::string& name) const;
    void setValue(const std::string& name, const std::string& bytes);
    std::vector<ReceivedSet> receivedSets() const;
    // Every request record written to the unit, as received.
    std::vector<std::vector<uint8_t>> receivedRequests() const;
    size_t answersRead() const;

    // Requests by name, for a transport that hands over names and values
    // rather than records (the test transports of the device layer). The
    // status the unit answers: 0 done, statusUnknownMessage for a name it does
    // not hold. Values of "upload" go to the file receiver (see writeNamed).
    uint32_t answerGet(const std::string& name, std::string& value);
    uint32_t answerSet(const std::string& name, const std::string& bytes);
    // The next queued notification's payload; none when the queue is empty.
    std::optional<std::vector<uint8_t>> takeNotificationPayload();

    // The next request is answered busy this many times first.
    void setBusyAnswers(int count);
    void setAnswerFault(const AnswerFault& fault);

    // Notifications, queued for address 1.
    void queueNotification(const std::string& payload);
    // Several at once, so a poller sees them as one run.
    void queueNotifications(const std::vector<std::string>& payloads);
    // A whole record as fetched, for records the unit would never make.
    void queueRawNotificationRecord(const std::vector<uint8_t>& record);
    size_t pendingNotifications() const;
    void notifyKeyValue(const std::string& key, const std::string& value);
    void notifyEvent(uint8_t code, uint8_t value);
    void notifyStatusRecord(const std::vector<int16_t>& words);
    void notifyMeter(uint8_t flags, uint8_t inLeft, uint8_t inRight, uint8_t outLeft, uint8_t outRight, uint8_t mark);
    void notifyBattery(int level, bool flag1, bool flag2, bool flag3);
    void notifyRssi(int value);
    void notifyLogText(const std::string& text);
    void notifyTransferStart(const std::string& fileName, uint32_t size);
    void notifyTransferData(uint32_t sequence, const std::string& data);

    // The named exchange of a transport that carries names and values apart
    // (the BLE face): the value bytes of a message, or nothing for a name the
    // unit does not know.
    std::optional<std::string> readNamed(const std::string& name) const;
    // Stores the bytes of a known message and records the set; false for an
    // unknown name. "upload" records go to the file receiver, which answers
    // "upload_tick" every ack interval and "upload_success" at the end.
    bool writeNamed(const std::string& name, const std::string& bytes);
    ReceivedUpload receivedUpload() const;
    // Off: the unit takes upload chunks but never acknowledges them.
    void setUploadAcknowledgements(bool on);

    // Firmware: a complete upload named "firmware.bin" or
    // "firmware_unified.bin", or a finished DFU download, is installed. A
    // container image for this unit's product ("k40"/"k70" headphones,
    // "kusb" transmitter) brings its API version and release; other images
    // keep the version. After an upload the unit restarts once the transport
    // has fetched "upload_success" and asked for notifications this many
    // times more (a real unit restarts a moment after it reports success).
    static constexpr int restartPollsAfterUpload = 5;
    // What the "version" message says now.
    std::string versionText() const;
    // True once after a restart into new firmware: such a restart takes the
    // unit off the bus for a while (a transport sees it leave, then return).
    bool takeSlowRestart();
    // Completed firmware uploads and DFU downloads installed so far.
    int firmwareInstalls() const;

    // Told every notification payload as it is queued, with the unit's lock
    // held (the sink must not call back into the unit). The BLE face pushes
    // them to a subscribed central; the USB queue is filled as before.
    void setNotificationSink(std::function<void(const std::string& payload)> sink);

protected:
    mutable std::recursive_mutex mutex;

    void restarted();
    DfuProgress advanceDfu();

private:
    std::function<void()> restartObserver;
    UnitConfig cfg;
    bool dfuMode = false;
    uint64_t restarts = 0;
    uint32_t currentSampleRate = 48000;

    std::vector<uint8_t> pendingImage;
    std::vector<uint8_t> firmware;
    uint32_t dfuFlags = 0;
    DfuProgress dfu;
    int dfuPolls = 0;
    bool dfuActive = false;

    void seedMessageStore();
    // Takes over a firmware image's version (see above); under the lock.
    void installFirmware(const std::vector<uint8_t>& image);
    // Counts a notification fetch; true when the pending restart is due now.
    bool notificationFetched(bool tookUploadSuccess);
    void answerRequest(const uint8_t* bytes, size_t length);
    void setAnswer(uint16_t type, uint32_t status, const std::string& value);
    void receiveUploadRecord(const std::string& record);

    std::map<std::string, std::string> store;
    std::vector<ReceivedSet> sets;
    std::vector<std::vector<uint8_t>> requests;
    std::vector<uint8_t> answer;
    int busyAnswers = 0;
    int busyPending = 0;
    std::optional<AnswerFault> fault;
    size_t answerReads = 0;
    std::deque<std::vector<uint8_t>> notifications;
    std::function<void(const std::string&)> notificationSink;
    ReceivedUpload upload;
    bool acknowledgeUploads = true;
    // Set when an uploaded firmware image is complete: the restart follows.
    bool restartPending = false;
    bool slowRestart = false;
    bool uploadSuccessFetched = false;
    int pollsSinceSuccess = 0;
    int installs = 0;
};

} // namespace norvik::sim
