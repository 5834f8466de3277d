/*
 * Plays the device end of a USB connection in memory: descriptors, firmware download, requests and
 * notifications. A transport writes a request record, which is parsed and answered at once against
 * the message store; the answer then waits until it is read back. Notifications go through a
 * separate queue, and fetching them also drives the restart that follows a firmware upload. One
 * recursive mutex guards the state, so locked methods may call one another. Restarts are counted
 * under that lock, but the observer is told after the restarting method has released it, so that
 * it can query the unit from another thread.
 */
#include "sim/SimulatedUnit.h"

#include "protocol/ValuePacking.h"
#include "usb/UsbApi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace norvik::sim
{

namespace usbApi = kalvostar::usbApi;

// The later initialisers read cfg because config has already been moved from. That relies on cfg
// being declared before dfuMode and currentSampleRate in the class.
SimulatedUnit::SimulatedUnit(UnitConfig config)
    : cfg(std::move(config)), dfuMode(cfg.startInDfuMode), currentSampleRate(cfg.sampleRate)
{
    seedMessageStore();
}

bool SimulatedUnit::inDfuMode() const
{
    std::lock_guard lock(mutex);
    return dfuMode;
}

uint64_t SimulatedUnit::generation() const
{
    std::lock_guard lock(mutex);
    return restarts;
}

void SimulatedUnit::rebootInto(bool toDfu)
{
    {
        std::lock_guard lock(mutex);
        dfuMode = toDfu;
        ++restarts;
    }
    // Called after the block has released the lock, when the new mode and count are already in
    // place for the observer to see.
    restarted();
}

void SimulatedUnit::setRestartObserver(std::function<void()> observer)
{
    std::lock_guard lock(mutex);
    restartObserver = std::move(observer);
}

void SimulatedUnit::restarted()
{
    // A copy is taken under the lock and called outside it, so the observer can be replaced while
    // it runs.
    std::function<void()> observer;
    {
        std::lock_guard lock(mutex);
        observer = restartObserver;
    }
    if (observer)
        observer();
}

uint32_t SimulatedUnit::sampleRate() const
{
    std::lock_guard lock(mutex);
    return currentSampleRate;
}

bool SimulatedUnit::isSupportedSampleRate(uint32_t rate)
{
    constexpr std::array<uint32_t, 6> rates{44100, 48000, 88200, 96000, 176400, 192000};
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

bool SimulatedUnit::setSampleRate(uint32_t rate)
{
    // An unsupported rate leaves the current one untouched.
    if (!isSupportedSampleRate(rate))
        return false;
    std::lock_guard lock(mutex);
    currentSampleRate = rate;
    return true;
}

// Builds the interface part first, because the leading configuration header needs its total size
// and interface count. In normal mode with a DFU interface that is 9 + 2 * 9 + (9 + 9) = 45 bytes
// and three interfaces; in DFU mode it is 27 bytes and one.
std::vector<uint8_t> SimulatedUnit::configurationDescriptor() const
{
    std::lock_guard lock(mutex);
    std::vector<uint8_t> interfaces;
    const auto addInterface = [&interfaces](uint8_t number, uint8_t cls, uint8_t subclass, uint8_t protocol)
    {
        const uint8_t d[9] = {9, 4, number, 0, 0, cls, subclass, protocol, 0};
        interfaces.insert(interfaces.end(), d, d + 9);
    };
    const auto addDfuFunctional = [&interfaces]
    {
        // DFU functional descriptor with little-endian fields: detach timeout 0x00FF (255 ms),
        // transfer size 0x0400 (1024 bytes) and DFU version 1.1.
        const uint8_t d[9] = {9, 0x21, 0x0B, 0xFF, 0x00, 0x00, 0x04, 0x10, 0x01};
        interfaces.insert(interfaces.end(), d, d + 9);
    };

    uint8_t count = 0;
    if (dfuMode)
    {
        // Protocol 2 marks an interface already in DFU mode; the run-time interface further down
        // uses protocol 1. A host tells the two modes apart by this.
        addInterface(0, 0xFE, 0x01, 0x02);
        addDfuFunctional();
        count = 1;
    }
    else
    {
        addInterface(0, 0x01, 0x01, 0x20); // audio control
        addInterface(1, 0x01, 0x02, 0x20); // audio streaming
        count = 2;
        if (cfg.hasDfuInterface)
        {
            addInterface(cfg.dfuInterfaceNumber, 0xFE, 0x01, 0x01);
            addDfuFunctional();
            ++count;
        }
    }
    const auto total = static_cast<uint16_t>(9 + interfaces.size());
    // The total length goes in low byte first. The last byte, 0xFA, is in units of 2 mA, so it
    // asks for 500 mA.
    interfaces.insert(interfaces.begin(), {9, 2, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8),
                                           count, 1, 0, 0x80, 0xFA});
    return interfaces;
}

void SimulatedUnit::startDfuDownload(const std::vector<uint8_t>& image, uint32_t flags)
{
    // Declared before the lock guard and therefore destroyed after it: the observer is told only
    // once the mutex is released. Swapping the two declarations would call it with the lock held.
    struct Notify
    {
        SimulatedUnit& unit;
        ~Notify() { unit.restarted(); }
    } notify{*this};
    std::lock_guard lock(mutex);
    pendingImage = image;
    dfuFlags = flags;
    dfu = DfuProgress{dfuStateRunning, 0, static_cast<uint32_t>(image.size()), 0};
    dfuPolls = 0;
    dfuActive = true;
    // The unit restarts into its loader for the download.
    dfuMode = true;
    ++restarts;
}

DfuProgress SimulatedUnit::pollDfu()
{
    bool restartedNow = false;
    DfuProgress progress;
    {
        std::lock_guard lock(mutex);
        // Comparing the restart count shows whether this poll ended the download, so the observer
        // can be told after the lock is gone.
        const auto before = restarts;
        progress = advanceDfu();
        restartedNow = restarts != before;
    }
    if (restartedNow)
        restarted();
    return progress;
}

// Moves the download on by one poll. It takes no lock itself, so the caller must hold the mutex,
// as pollDfu does.
DfuProgress SimulatedUnit::advanceDfu()
{
    // Once a download has ended, further polls repeat its final progress and change nothing.
    if (!dfuActive)
        return dfu;
    ++dfuPolls;
    switch (cfg.dfuOutcome)
    {
    case DfuOutcome::Succeed:
        // A quarter of the image per poll, rounded down but at least one byte so that tiny images
        // still advance. 1000 bytes finish on the fourth poll, 10 bytes move by 2 and take five,
        // and an empty image is done on the first.
        dfu.current = std::min(dfu.total, dfu.current + std::max<uint32_t>(dfu.total / 4, 1));
        if (dfu.current >= dfu.total)
        {
            dfu.state = dfuStateDone;
            installFirmware(pendingImage);
            dfuActive = false;
            dfuMode = false;
            ++restarts;
        }
        break;
    case DfuOutcome::Fail:
        dfu.current = std::min(dfu.total, dfu.current + std::max<uint32_t>(dfu.total / 4, 1));
        // The third poll fails, with about three quarters of the image reported. dfuMode stays set
        // and no restart is counted, so the unit remains in its loader.
        if (dfuPolls > 2)
        {
            dfu.state = dfuStateFailed;
            dfu.dfuStatus = cfg.dfuFailStatus;
            dfuActive = false;
        }
        break;
    case DfuOutcome::Stall:
        // dfuActive and the running state are left alone, so the download never ends by itself; a
        // new startDfuDownload replaces it.
        dfu.current = dfu.total / 2;
        break;
    }
    return dfu;
}

std::vector<uint8_t> SimulatedUnit::installedFirmware() const
{
    std::lock_guard lock(mutex);
    return firmware;
}

uint32_t SimulatedUnit::lastDfuFlags() const
{
    std::lock_guard lock(mutex);
    return dfuFlags;
}

namespace
{

// A record's 16-bit type or length, or its 32-bit status, at a byte offset.
void put(std::vector<uint8_t>& out, size_t at, size_t width, uint32_t v)
{
    kalvostar::toLittleEndian(v, std::span(out).subspan(at, width));
}

uint16_t read16(const uint8_t* bytes) { return kalvostar::fromLittleEndian<uint16_t>({bytes, 2}); }

// Compares everything after the 8-byte header. The size must match too, so a longer text that
// merely starts the same way does not count.
bool isUploadSuccess(const std::vector<uint8_t>& record)
{
    static const std::string success = "supload_success";
    return record.size() == 8 + success.size() && std::equal(success.begin(), success.end(), record.begin() + 8);
}

// An answer or notification as the unit gives it: type, length, status, then
// as much of the bytes as the record holds after the status.
std::vector<uint8_t> makeRecord(uint16_t type, uint32_t status, const std::string& bytes)
{
    // Bytes that do not fit are cut off without an error. The length field counts the 4 status
    // bytes as well: a 5-byte value gives length 9 in a record of 13 bytes.
    const size_t n = std::min(bytes.size(), usbApi::payloadSize - 4);
    std::vector<uint8_t> record(8 + n, 0);
    put(record, 0, 2, type);
    put(record, 2, 2, static_cast<uint32_t>(4 + n));
    put(record, 4, 4, status);
    std::memcpy(record.data() + 8, bytes.data(), n);
    return record;
}

} // namespace

void SimulatedUnit::setAnswer(uint16_t type, uint32_t status, const std::string& valueBytes)
{
    answer = makeRecord(type, status, valueBytes);
    // A fault overwrites header fields only; the value bytes and the real record size stay as they
    // were, so a false length can disagree with the data. A fault that is not persistent is used
    // up here, when the answer is made, not when it is read.
    if (fault)
    {
        if (fault->type)
            put(answer, 0, 2, *fault->type);
        if (fault->length)
            put(answer, 2, 2, *fault->length);
        if (fault->status)
            put(answer, 4, 4, *fault->status);
        if (!fault->persistent)
            fault.reset();
    }
}

void SimulatedUnit::answerRequest(const uint8_t* bytes, size_t length)
{
    // The busy count moves to this request and is cleared for later ones. Any busy answers left
    // over from the previous request are dropped, and a malformed request uses up the count too.
    busyPending = busyAnswers;
    busyAnswers = 0;
    if (length < 4)
        return setAnswer(usbApi::statusAnswer, statusBadRequest, {});
    const uint16_t type = read16(bytes);
    const uint16_t payloadLength = read16(bytes + 2);
    // The record may be longer than its header says, and the surplus is ignored; a shorter one is
    // refused. A declared payload of 6 needs at least 10 bytes.
    if (payloadLength > usbApi::payloadSize || 4u + payloadLength > length)
        return setAnswer(usbApi::statusAnswer, statusBadRequest, {});
    const std::string payload(reinterpret_cast<const char*>(bytes + 4), payloadLength);

    if (type == usbApi::getRequest)
    {
        const auto it = store.find(payload);
        if (it == store.end())
            return setAnswer(usbApi::statusAnswer, statusUnknownMessage, {});
        return setAnswer(usbApi::valueAnswer, 0, it->second);
    }
    if (type == usbApi::setRequest)
    {
        // A set carries the name, a zero byte and the value. Only the first zero separates them,
        // so the value may itself contain zeros or be empty.
        const auto zero = payload.find('\0');
        if (zero == std::string::npos)
            return setAnswer(usbApi::statusAnswer, statusBadRequest, {});
        const std::string name = payload.substr(0, zero);
        const std::string valueBytes = payload.substr(zero + 1);
        // Recorded before the name is looked up, so receivedSets also shows sets that are then
        // refused as unknown.
        sets.push_back({name, valueBytes});
        // Files arrive over USB as they do by name.
        if (name == "upload")
        {
            receiveUploadRecord(valueBytes);
            return setAnswer(usbApi::setAnswer, 0, {});
        }
        // The value is replaced whole, with no check against its former size. Unknown names are
        // not added here, whereas setValue creates them.
        auto it = store.find(name);
        if (it == store.end())
            return setAnswer(usbApi::statusAnswer, statusUnknownMessage, {});
        it->second = valueBytes;
        setAnswer(usbApi::setAnswer, 0, {});
        return;
    }
    setAnswer(usbApi::statusAnswer, statusBadRequest, {});
}

// Returns the full length even for a malformed request; the error shows up only in the status of
// the answer. A write to another address returns 0 and is not recorded.
size_t SimulatedUnit::memoryWrite(uint16_t address, const uint8_t* bytes, size_t length)
{
    std::lock_guard lock(mutex);
    if (address != usbApi::requestAddress)
        return 0;
    requests.emplace_back(bytes, bytes + length);
    answerRequest(bytes, length);
    return length;
}

size_t SimulatedUnit::memoryRead(uint16_t address, uint8_t* buffer, size_t length)
{
    bool restartNow = false;
    {
        std::lock_guard lock(mutex);
        // Zeroed first, so that whatever the record does not fill reads as zero. An empty
        // notification queue therefore gives a full buffer of zeros, not a short read.
        std::memset(buffer, 0, length);
        if (address == usbApi::requestAddress)
        {
            ++answerReads;
            // With a busy count of 2, the first two reads say busy and the third gives the answer.
            // The answer is not consumed, so reading again returns it again.
            if (busyPending > 0)
            {
                --busyPending;
                const auto busy = makeRecord(usbApi::statusAnswer, usbApi::statusBusy, {});
                std::memcpy(buffer, busy.data(), std::min(length, busy.size()));
            }
            else
                std::memcpy(buffer, answer.data(), std::min(length, answer.size()));
            return length;
        }
        if (address != usbApi::notificationAddress)
            return 0;
        bool tookSuccess = false;
        if (!notifications.empty())
        {
            const auto& record = notifications.front();
            std::memcpy(buffer, record.data(), std::min(length, record.size()));
            tookSuccess = isUploadSuccess(record);
            // The record leaves the queue even if the buffer was too short to take all of it.
            notifications.pop_front();
        }
        // Called for an empty queue as well, since the restart after an upload waits for a number
        // of further polls, not for further records.
        restartNow = notificationFetched(tookSuccess);
    }
    if (restartNow)
        rebootInto(false);
    return length;
}

std::optional<std::string> SimulatedUnit::value(const std::string& name) const
{
    std::lock_guard lock(mutex);
    const auto it = store.find(name);
    if (it == store.end())
        return std::nullopt;
    return it->second;
}

void SimulatedUnit::setValue(const std::string& name, const std::string& bytes)
{
    std::lock_guard lock(mutex);
    store[name] = bytes;
}

std::vector<ReceivedSet> SimulatedUnit::receivedSets() const
{
    std::lock_guard lock(mutex);
    return sets;
}

std::vector<std::vector<uint8_t>> SimulatedUnit::receivedRequests() const
{
    std::lock_guard lock(mutex);
    return requests;
}

size_t SimulatedUnit::answersRead() const
{
    std::lock_guard lock(mutex);
    return answerReads;
}

uint32_t SimulatedUnit::answerGet(const std::string& name, std::string& v)
{
    const auto bytes = readNamed(name);
    if (!bytes)
        return statusUnknownMessage;
    v = *bytes;
    return usbApi::statusOk;
}

uint32_t SimulatedUnit::answerSet(const std::string& name, const std::string& bytes)
{
    return writeNamed(name, bytes) ? usbApi::statusOk : statusUnknownMessage;
}

// Draws on the same queue as reads of the notification address, so a record goes to whichever asks
// first. Nothing returned means an empty queue; an empty vector means a record without payload
// bytes.
std::optional<std::vector<uint8_t>> SimulatedUnit::takeNotificationPayload()
{
    std::optional<std::vector<uint8_t>> payload;
    bool restartNow = false;
    {
        std::lock_guard lock(mutex);
        if (notifications.empty())
        {
            restartNow = notificationFetched(false);
        }
        else
        {
            const auto record = std::move(notifications.front());
            notifications.pop_front();
            restartNow = notificationFetched(isUploadSuccess(record));
            if (record.size() < 8)
            {
                payload = std::vector<uint8_t>{};
            }
            else
            {
                const size_t length = read16(record.data() + 2);
                // Raw records may carry any length, so it is held to the bytes present, and a
                // length below 4 counts as no payload instead of wrapping round. Length 9 gives 5
                // bytes.
                const size_t n = std::min(record.size() - 8, length >= 4 ? length - 4 : 0);
                payload = std::vector<uint8_t>(record.begin() + 8, record.begin() + 8 + static_cast<long>(n));
            }
        }
    }
    if (restartNow)
        rebootInto(false);
    return payload;
}

void SimulatedUnit::setBusyAnswers(int count)
{
    std::lock_guard lock(mutex);
    busyAnswers = count;
}

void SimulatedUnit::setAnswerFault(const AnswerFault& f)
{
    std::lock_guard lock(mutex);
    fault = f;
}

void SimulatedUnit::queueNotification(const std::string& payload)
{
    std::lock_guard lock(mutex);
    // The queued record is cut to the record size, while the sink below receives the payload
    // uncut.
    queueRawNotificationRecord(makeRecord(usbApi::notification, 0, payload));
    if (notificationSink)
        notificationSink(payload);
}

void SimulatedUnit::setNotificationSink(std::function<void(const std::string& payload)> sink)
{
    std::lock_guard lock(mutex);
    notificationSink = std::move(sink);
}

void SimulatedUnit::queueNotifications(const std::vector<std::string>& payloads)
{
    // Held across the whole loop so that no fetch can come between two payloads; queueNotification
    // locks again, which the recursive mutex allows.
    std::lock_guard lock(mutex);
    for (const auto& p : payloads)
        queueNotification(p);
}

// Bypasses the sink: only the queue sees a record added directly through here.
void SimulatedUnit::queueRawNotificationRecord(const std::vector<uint8_t>& record)
{
    std::lock_guard lock(mutex);
    notifications.push_back(record);
}

size_t SimulatedUnit::pendingNotifications() const
{
    std::lock_guard lock(mutex);
    return notifications.size();
}

void SimulatedUnit::notifyKeyValue(const std::string& key, const std::string& v)
{
    queueNotification("\x06" + key + "=" + v);
}

void SimulatedUnit::notifyEvent(uint8_t code, uint8_t v)
{
    // Built from a character list because the payload contains zero bytes, which would end a C
    // string. Code 3 with value 1 gives 00 03 01 00 00.
    queueNotification(std::string{'\0', static_cast<char>(code), static_cast<char>(v), '\0', '\0'});
}

void SimulatedUnit::notifyStatusRecord(const std::vector<int16_t>& words)
{
    std::string payload{'\x02', '\x01'};
    // Always 15 words, low byte first, making a payload of 32 bytes: missing words are sent as
    // zero and extra ones dropped. A word of -2 becomes FE FF.
    for (size_t i = 0; i < 15; ++i)
    {
        const auto w = static_cast<uint16_t>(i < words.size() ? words[i] : 0);
        payload.push_back(static_cast<char>(w & 0xFF));
        payload.push_back(static_cast<char>(w >> 8));
    }
    queueNotification(payload);
}

void SimulatedUnit::notifyMeter(uint8_t flags, uint8_t inLeft, uint8_t inRight, uint8_t outLeft, uint8_t outRight,
                                uint8_t mark)
{
    queueNotification(std::string{'\x02', '\x06', static_cast<char>(flags), static_cast<char>(inLeft),
                                  static_cast<char>(inRight), static_cast<char>(outLeft), static_cast<char>(outRight),
                                  static_cast<char>(mark)});
}

void SimulatedUnit::notifyBattery(int level, bool flag1, bool flag2, bool flag3)
{
    queueNotification("sstatus_batt " + std::to_string(level) + " x " + (flag1 ? "1" : "0") + " x " +
                      (flag2 ? "1" : "0") + " x " + (flag3 ? "1" : "0"));
}

void SimulatedUnit::notifyRssi(int v) { queueNotification("sstatus_uwb_rssi " + std::to_string(v)); }

void SimulatedUnit::notifyLogText(const std::string& text) { queueNotification(std::string{'\x02', '\x05'} + text); }

namespace
{
std::string transferRecord(char kind, uint32_t number, const std::string& rest)
{
    // The number goes high byte first, unlike the record header, and keeps only its low 24 bits:
    // 0x012345 is sent as 01 23 45. It holds the file size in a start record and the sequence
    // number in a data record.
    return std::string{'\x04', kind, static_cast<char>((number >> 16) & 0xFF), static_cast<char>((number >> 8) & 0xFF),
                       static_cast<char>(number & 0xFF)} +
           rest;
}
} // namespace

void SimulatedUnit::notifyTransferStart(const std::string& fileName, uint32_t size)
{
    queueNotification(transferRecord('3', size, fileName));
}

void SimulatedUnit::notifyTransferData(uint32_t sequence, const std::string& data)
{
    queueNotification(transferRecord('D', sequence, data));
}

} // namespace norvik::sim
