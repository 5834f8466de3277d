/*
 * Talks to one unit over GATT: a name is written to the request characteristic, then its value is
 * read from or written to the value characteristic. Texts, messages and upload chunks all go
 * through exchange or sendBinary, which hold the same lock over both steps. When a link comes up,
 * the handler subscribes, reads serial number and region, and tells the detector; an unexpected
 * loss asks the detector to forget the unit. upload cuts a file into numbered chunks and stops at
 * intervals until uploadTick signals.
 */
#include "ble/KalvostarBLEDevice.h"

#include "ble/BLEDetector.h"
#include "ble/GattIdentifiers.h"
#include "interfaces/KnownDeviceRecord.h"

#include <algorithm>
#include <cstring>

namespace norvik::kalvostar
{

namespace
{

// Holds the four UUID texts ready, since building one reads the environment and allocates a
// string.
struct GattIds
{
    std::string service = gatt::serviceUuid();
    std::string request = gatt::requestCharacteristicUuid();
    std::string value = gatt::valueCharacteristicUuid();
    std::string notify = gatt::notifyCharacteristicUuid();
};

const GattIds& ids()
{
    // Built on first use and kept for the life of the process, so a NORVIK_GATT_UUID_BASE set
    // after that has no effect.
    static const GattIds gattIds;
    return gattIds;
}

// Names and text values travel up to their first zero byte.
std::string textOf(const std::string& value) { return std::string(value.c_str()); }

// Decides in writeMessage whether a value is sent whole or cut at its first zero byte.
bool isNumeric(char typeLetter) { return typeLetter == 'u' || typeLetter == 'i' || typeLetter == 'f'; }

// Without a thread there is nobody to ask for an exit, so the work runs to its end.
bool shouldExit(juce::Thread* thread) { return thread != nullptr && thread->threadShouldExit(); }

// The acknowledgement wait looks at the thread and the link this often.
constexpr int waitSliceMs = 50;

} // namespace

// Keeps the detector's link instead of the pointer, so a device that outlives the detector doesn't
// call into a dead object. A null detector gives a device that reports to nobody.
KalvostarBLEDevice::KalvostarBLEDevice(std::shared_ptr<SimpleBLE::Safe::Peripheral> p, BLEDetector* d, norvik::Clock& c)
    : peripheral(std::move(p)), clock(c), lock(c), detector(d != nullptr ? d->link() : nullptr)
{
    transportKind = bleTransport;
    deviceType = UnknownType;
    // A chunk record (at most 509 bytes) and a binary value are built without allocating.
    chunkBuffer.reserve(512);
    binaryValue.reserve(512);
    if (peripheral != nullptr)
    {
        // Kept here so that getName and getBleAddress answer without asking the library; a failed
        // read leaves the text empty.
        address = peripheral->address().value_or("");
        name = peripheral->identifier().value_or("");
    }
    bleAddress = address;
}

KalvostarBLEDevice::~KalvostarBLEDevice()
{
    // An unanswered query counts as not connected, and the subscription and handlers are then left
    // alone.
    if (peripheral != nullptr && peripheral->is_connected().value_or(false))
    {
        peripheral->unsubscribe(ids().service, ids().notify);
        peripheral->set_callback_on_connected({});
        peripheral->set_callback_on_disconnected({});
    }
}

int64_t KalvostarBLEDevice::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

// Releases the upload that is waiting in waitForAcknowledgement.
void KalvostarBLEDevice::uploadTick() { tickEvent.signal(); }

ReturnValue KalvostarBLEDevice::initialize() { return ReturnValue::Ok; }

bool KalvostarBLEDevice::isConnectable()
{
    return peripheral != nullptr && peripheral->is_connectable().value_or(false);
}

bool KalvostarBLEDevice::isConnected() { return peripheral != nullptr && peripheral->is_connected().value_or(false); }

//==============================================================================
ReturnValue KalvostarBLEDevice::connect()
{
    if (!isConnectable())
        return ReturnValue::BleNotConnectable;
    if (isConnected())
        return ReturnValue::Ok;

    // The peripheral stores the handlers and the device owns the peripheral, so a shared pointer
    // in them would form a cycle and the device would never be destroyed. The weak pointer needs
    // the device to be held by a shared_ptr.
    const std::weak_ptr<KalvostarBLEDevice> weak = weak_from_this();
    peripheral->set_callback_on_connected(
        [weak]
        {
            if (const auto self = weak.lock())
                self->onConnected();
        });
    peripheral->set_callback_on_disconnected(
        [weak]
        {
            if (const auto self = weak.lock())
                self->onDisconnected();
        });
    // The handlers are already in place, so the event for this very link reaches onConnected.
    return peripheral->connect() ? ReturnValue::Ok : ReturnValue::BleConnectError;
}

void KalvostarBLEDevice::onConnected()
{
    // Cleared for the new link; otherwise a flag left by an earlier disconnect would hide a real
    // loss from onDisconnected.
    disconnectRequested = false;
    peripheral->notify(ids().service, ids().notify,
                       [weak = weak_from_this()](SimpleBLE::ByteArray payload)
                       {
                           if (const auto self = weak.lock())
                               self->onNotification(payload);
                       });

    // A serial number from an earlier link or a known device record saves the round trip.
    if (getSerialNumber().empty())
    {
        // Read into a local first, so identityLock is not held during the radio exchange and
        // getName or getSerialNumber need not wait for it.
        std::string serial;
        if (getValue("serial_no", serial) == ReturnValue::Ok)
        {
            const std::lock_guard held(identityLock);
            serialNumber = serial;
        }
    }

    // A failed read leaves the region as it was; an answer that is no number
    // ends the handler without a connection time or a report.
    std::string text;
    if (getValue("regulatory_region", text) == ReturnValue::Ok)
    {
        // An empty answer is valid and means region 0.
        if (text.empty())
            region = 0;
        else
        {
            try
            {
                // stoi throws both for text without a leading number, such as "abc", and for a
                // number too large for an int. Trailing text is ignored, so "2x" gives 2.
                region = std::stoi(text);
            }
            catch (const std::exception&)
            {
                return;
            }
        }
    }
    // Set before the report, so a listener that asks for the record sees the new time.
    lastConnected = nowMs();

    if (detector != nullptr)
        detector->with([this](BLEDetector& d) { d.notifyDeviceUpdated(*this); });
}

void KalvostarBLEDevice::onDisconnected()
{
    // A link the program closed itself is no loss.
    if (disconnectRequested || detector == nullptr)
        return;
    detector->with([this](BLEDetector& d) { d.forgetDevice(weak_from_this()); });
}

void KalvostarBLEDevice::onNotification(const SimpleBLE::ByteArray& payload)
{
    forwardNotification(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

ReturnValue KalvostarBLEDevice::disconnect()
{
    if (!isConnected())
        return ReturnValue::Ok;
    // Set before the link is closed, because the disconnected handler can run during that call and
    // would take the closing for a loss.
    disconnectRequested = true;
    const bool closed = peripheral->disconnect();
    const bool connectedHandlerRemoved = peripheral->set_callback_on_connected({});
    const bool disconnectedHandlerRemoved = peripheral->set_callback_on_disconnected({});
    // The results were stored first, so a failed close doesn't keep the handlers from being
    // removed. Ok needs all three steps to succeed.
    return closed && connectedHandlerRemoved && disconnectedHandlerRemoved ? ReturnValue::Ok
                                                                           : ReturnValue::BleConnectError;
}

//==============================================================================
template <typename Then>
ReturnValue KalvostarBLEDevice::exchange(const std::string& key, Then&& then)
{
    // Checked before the lock, so a caller on a dead link doesn't queue behind other requests.
    if (!isConnected())
        return ReturnValue::BleNotConnected;
    // The name and its value are never interleaved with another request.
    const TimedMutexLock held(lock);
    // Nothing has been sent at this point, so the caller can repeat the whole request.
    if (!held)
        return ReturnValue::BleLockFailed;
    // If the name is refused, the value step is skipped, as it would act on whichever name was
    // written last.
    if (!peripheral->write_request(ids().service, ids().request, textOf(key)))
        return ReturnValue::BlePeripheralError;
    // Runs with the lock still held, so the value step ends before another request can write its
    // name.
    return then();
}

ReturnValue KalvostarBLEDevice::getValue(const std::string& key, std::string& value)
{
    return exchange(key,
                    [&]
                    {
                        auto read = peripheral->read(ids().service, ids().value);
                        // No value is no answer: `value` keeps what it held.
                        if (!read)
                            return ReturnValue::BlePeripheralError;
                        value = std::move(*read);
                        return ReturnValue::Ok;
                    });
}

ReturnValue KalvostarBLEDevice::exchangeWrite(const std::string& key, const std::string& value, ValueForm form)
{
    return exchange(key,
                    [&]
                    {
                        // As text, the four bytes 'a', 'b', 0, 0 go out as two; as bytes, all four
                        // go out.
                        const std::string bytes = form == ValueForm::Text ? textOf(value) : value;
                        if (peripheral->write_request(ids().service, ids().value, bytes))
                            return ReturnValue::Ok;
                        // One more try after a pause. The name isn't written again, because the
                        // lock has kept other requests from replacing it.
                        clock.sleepFor(valueRetryPause);
                        return peripheral->write_request(ids().service, ids().value, bytes)
                                   ? ReturnValue::Ok
                                   : ReturnValue::BlePeripheralError;
                    });
}

ReturnValue KalvostarBLEDevice::setValue(const std::string& key, const std::string& value)
{
    return exchangeWrite(key, value, ValueForm::Text);
}

ReturnValue KalvostarBLEDevice::setValueBinary(const std::string& key, const std::vector<uint8_t> value)
{
    return sendBinary(key, value.data(), value.size());
}

// Follows the same order as exchange, but sends the value as a command and without a second try;
// upload does its own repeating.
ReturnValue KalvostarBLEDevice::sendBinary(const std::string& key, const uint8_t* bytes, std::size_t length)
{
    if (!isConnected())
        return ReturnValue::BleNotConnected;
    const TimedMutexLock held(lock);
    if (!held)
        return ReturnValue::BleLockFailed;
    // One buffer serves all binary writes of the device, so it is filled only under the lock.
    binaryValue.assign(reinterpret_cast<const char*>(bytes), length);
    if (!peripheral->write_request(ids().service, ids().request, textOf(key)))
        return ReturnValue::BlePeripheralError;
    // A GATT write command gets no response from the unit, so Ok here doesn't prove arrival. This
    // is why upload waits for acknowledgements at intervals.
    return peripheral->write_command(ids().service, ids().value, binaryValue) ? ReturnValue::Ok
                                                                              : ReturnValue::BlePeripheralError;
}

ReturnValue KalvostarBLEDevice::readMessage(IMessage& message)
{
    std::string text;
    const auto result = getValue(std::string(message.getName()), text);
    // A failed read leaves the buffer as it was, so no zeros pass for an answer.
    if (result != ReturnValue::Ok)
        return result;
    // Brings the answer to the message's fixed size, so the copy below stays in bounds: for 4
    // bytes, "12" becomes '1', '2', 0, 0, and a longer answer is cut.
    text.resize(message.getSize(), '\0');
    std::memcpy(message.data(), text.data(), message.getSize());
    return result;
}

ReturnValue KalvostarBLEDevice::writeMessage(IMessage& message)
{
    // Takes the full size, zero bytes included. A little-endian 32-bit 256 is 00 01 00 00 and
    // would be empty if treated as text.
    const std::string bytes(reinterpret_cast<const char*>(message.data()), message.getSize());
    // A number's zero bytes are part of it; only texts end at their first zero byte.
    const auto form = isNumeric(message.getTypeLetter()) ? ValueForm::Bytes : ValueForm::Text;
    return exchangeWrite(std::string(message.getName()), bytes, form);
}

//==============================================================================
std::string KalvostarBLEDevice::getName()
{
    const std::lock_guard held(identityLock);
    return name;
}

std::string KalvostarBLEDevice::getSerialNumber()
{
    const std::lock_guard held(identityLock);
    return serialNumber;
}

int KalvostarBLEDevice::getRegion() { return region; }

std::string KalvostarBLEDevice::getBleAddress()
{
    const std::lock_guard held(identityLock);
    // An address taken from a known device record goes before the one the peripheral gave.
    return bleAddress.empty() ? address : bleAddress;
}

KnownDeviceRecord KalvostarBLEDevice::getKnownDeviceRecord()
{
    KnownDeviceRecord record;
    // Read afresh from the peripheral, so it can differ from the name getName returns.
    if (peripheral != nullptr)
        record.name = juce::String::fromUTF8(peripheral->identifier().value_or("").c_str());
    {
        // Both texts are copied under one lock, so a record applied at the same moment can't be
        // half visible.
        const std::lock_guard held(identityLock);
        record.win_bt_mac_addr = juce::String::fromUTF8(bleAddress.c_str());
        record.serial = juce::String::fromUTF8(serialNumber.c_str());
    }
    record.last_seen = lastSeen;
    record.last_connected = lastConnected;
    record.device_type = deviceType;
    record.auto_connect = false;
    return record;
}

// Empty texts and a zero time count as unknown and leave the present values. A serial number set
// here also keeps onConnected from asking the unit for it.
void KalvostarBLEDevice::applyKnownDeviceRecord(KnownDeviceRecord record)
{
    {
        const std::lock_guard held(identityLock);
        if (record.serial.isNotEmpty())
            serialNumber = record.serial.toStdString();
        if (record.win_bt_mac_addr.isNotEmpty())
            bleAddress = record.win_bt_mac_addr.toStdString();
    }
    if (record.last_connected != 0)
        lastConnected = record.last_connected;
}

bool KalvostarBLEDevice::isRemovalPending() { return removalPending; }

// Returns the former state: false for the first call, true if the unit was already marked.
bool KalvostarBLEDevice::markForRemoval() { return removalPending.exchange(true); }

void KalvostarBLEDevice::clearLastConnected() { lastConnected = 0; }

// The flag stays set until resumeLocks clears it.
void KalvostarBLEDevice::abortPendingLocks() { lock.abort = true; }

void KalvostarBLEDevice::resumeLocks() { lock.abort = false; }

void KalvostarBLEDevice::setLastSeen(int64_t milliseconds) { lastSeen = milliseconds; }

int64_t KalvostarBLEDevice::getLastSeen() const { return lastSeen; }

int64_t KalvostarBLEDevice::getLastConnected() const { return lastConnected; }

std::shared_ptr<SimpleBLE::Safe::Peripheral> KalvostarBLEDevice::getPeripheral() const { return peripheral; }

void KalvostarBLEDevice::setAcknowledgementTimeout(std::chrono::milliseconds timeout)
{
    acknowledgementTimeoutMs = timeout.count();
}

//==============================================================================
void KalvostarBLEDevice::makeUploadChunk(uint32_t index, const uint8_t* bytes, std::size_t length,
                                         std::vector<uint8_t>& record)
{
    // The record is one marker byte, a 24-bit index with the high byte first, and the data. Index
    // 70000 is 0x011170 and is stored as 01 11 70. The index has to stay below 16777216 to fit.
    record.resize(4 + length);
    record[0] = 0x22;
    record[1] = static_cast<uint8_t>(index >> 16);
    record[2] = static_cast<uint8_t>(index >> 8);
    record[3] = static_cast<uint8_t>(index);
    if (length != 0)
        std::memcpy(record.data() + 4, bytes, length);
}

void KalvostarBLEDevice::upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                                juce::Thread* thread)
{
    const auto* file = static_cast<const uint8_t*>(record.data.getData());
    const std::size_t size = record.data.getSize();
    // Rounds up: with chunks of 10, 21 bytes give (21 + 9) / 10 = 3. An empty file gives 0, so the
    // loop doesn't run and nothing is reported.
    const std::size_t count = (size + uploadChunkBytes - 1) / uploadChunkBytes;
    // At least 1, because the interval is a divisor below. A given 0 therefore means a wait after
    // each chunk but the first.
    const uint64_t ackInterval = std::max<uint64_t>(record.ackInterval, 1);
    const auto path = record.path.toStdString();

    std::size_t position = 0;
    // The header doesn't advance i; that happens at the end, once the chunk is sent and any wait
    // is over.
    for (uint32_t i = 0; i < count && !shouldExit(thread);)
    {
        const std::size_t length = std::min(uploadChunkBytes, size - position);
        makeUploadChunk(i, file + position, length, chunkBuffer);

        // A missed lock or a refused write sends the same chunk again, with no limit on the tries.
        // Only success, a lost link or a request to exit ends the loop.
        for (;;)
        {
            if (shouldExit(thread))
                return;
            const auto result = sendBinary("upload", chunkBuffer.data(), chunkBuffer.size());
            if (result == ReturnValue::Ok)
                break;
            // The fraction leaves out the current chunk, which was not sent.
            if (result == ReturnValue::BleNotConnected)
                return uploadFailed(record, listener, static_cast<double>(i) / static_cast<double>(count),
                                    "the unit is gone");
        }

        // i counts from 0, so with an interval of 8 the waits follow the chunks with index 8, 16
        // and so on, never the very first.
        if (i > 0 && i % ackInterval == 0 && !waitForAcknowledgement(thread))
        {
            // The wait also returns false on a request to exit; that ends the upload quietly,
            // without a failure report.
            if (shouldExit(thread))
                return;
            // The current chunk was handed over before the wait, so it counts here.
            return uploadFailed(record, listener, static_cast<double>(i + 1) / static_cast<double>(count),
                                "the unit is gone");
        }
        if (shouldExit(thread))
            return;

        // Raised before the report, so progress includes the chunk just sent: four chunks give
        // 0.25, 0.5, 0.75 and 1.
        ++i;
        if (listener != nullptr)
            listener->transferProgress(IKalvostarDeviceNotificationsListener::UploadProgress, deviceType, true, path,
                                       static_cast<uint32_t>(size), static_cast<float>(i) / static_cast<float>(count),
                                       0.0f);
        position += length;
    }
}

// Waits in short slices so that a request to exit or a lost link is noticed long before the
// time-out. True means go on sending, which also covers a time-out with the link still up.
bool KalvostarBLEDevice::waitForAcknowledgement(juce::Thread* thread)
{
    const int64_t timeout = acknowledgementTimeoutMs;
    for (int64_t waited = 0; waited < timeout; waited += waitSliceMs)
    {
        // The last slice is shortened to fit: a time-out of 120 ms is waited as 50, 50 and 20.
        if (tickEvent.wait(static_cast<int>(std::min<int64_t>(waitSliceMs, timeout - waited))))
            return true;
        if (shouldExit(thread) || !isConnected())
            return false;
    }
    // A lost acknowledgement must not stall the file: go on while the unit is there.
    juce::Logger::writeToLog("BLE upload to " + juce::String(getBleAddress()) + ": no acknowledgement within " +
                             juce::String(timeout) + " ms, sending on");
    return !shouldExit(thread) && isConnected();
}

// Both failure paths of upload end here. The listener gets the same progress call as for a sent
// chunk, but with false in place of true and the fraction reached so far.
void KalvostarBLEDevice::uploadFailed(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                                      double progress, const juce::String& why)
{
    juce::Logger::writeToLog("BLE upload of " + record.path + " to " + juce::String(getBleAddress()) +
                             " failed: " + why);
    if (listener != nullptr)
        listener->transferProgress(IKalvostarDeviceNotificationsListener::UploadProgress, deviceType, false,
                                   record.path.toStdString(), static_cast<uint32_t>(record.data.getSize()),
                                   static_cast<float>(progress), 0.0f);
}

} // namespace norvik::kalvostar
