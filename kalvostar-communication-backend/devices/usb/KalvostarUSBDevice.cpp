/*
 * Carries one unit's named values, driver settings, uploads and notifications over a shared USB
 * device object. An exchange passes a connected check, takes deviceLock, copies the device
 * pointer, calls the object and turns its integer answer or exception into a ReturnValue.
 * connect() has to succeed first: it opens the object, starts its worker and reports to the
 * detector. Cached names, serial number and addresses sit behind stateMutex, apart from the
 * traffic lock, so a getter need not wait for a running exchange. When the unit is enumerated
 * anew, the detector hands in a new device object and a connected transport connects again on it.
 */
#include "devices/usb/KalvostarUSBDevice.h"

#include "devices/usb/USBDetector.h"
#include "interfaces/KnownDeviceRecord.h"
#include "nvk/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace norvik::kalvostar
{

namespace
{
// Kinds of the messages that carry a driver setting instead of a value of the unit.
constexpr uint8_t sampleRateKind = 1;
constexpr uint8_t bufferSizeKind = 2;

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

void logException(const char* where, const char* what)
{
    juce::Logger::writeToLog(juce::String("KalvostarUSBDevice::") + where + " - " + what);
}
} // namespace

ReturnValue KalvostarUSBDevice::resultOf(Operation operation, int code)
{
    // Busy and unit statuses are told apart by operation; the other codes mean the same for each.
    // A used-up busy retry gives UsbWriteTimeout for Set, but for SetBinary it gives
    // UsbWriteBinaryError, the same value as an unknown code.
    switch (code)
    {
    case usbResult::done:
        return ReturnValue::Ok;
    case usbResult::stillBusy:
        return operation == Operation::Get   ? ReturnValue::UsbReadTimeout
               : operation == Operation::Set ? ReturnValue::UsbWriteTimeout
                                             : ReturnValue::UsbWriteBinaryError;
    case usbResult::dspError:
        return ReturnValue::UsbGap9Error;
    case usbResult::malformed:
        return ReturnValue::UsbMalformedPayload;
    default:
        // The unit's own status number is not passed on: a status of 5 on a Get comes out as plain
        // UsbReadError.
        return operation == Operation::Get   ? ReturnValue::UsbReadError
               : operation == Operation::Set ? ReturnValue::UsbWriteError
                                             : ReturnValue::UsbWriteBinaryError;
    }
}

KalvostarUSBDevice::KalvostarUSBDevice(std::shared_ptr<KalvostarNorvikDevice> device, USBDetector* owner,
                                       norvik::Clock& c)
    : clock(c), deviceLock(c), usbDevice(std::move(device))
{
    transportKind = usbTransport;
    deviceType = UnknownType;
    // Keeps the shared gate, not the raw pointer. The detector closes the gate in its destructor,
    // so a transport that outlives it no longer reaches it.
    if (owner != nullptr)
        detector = owner->link();

    // Outside any handler: a device object that is not open ends the construction.
    if (const auto info = usbDevice->getDeviceInfo())
    {
        // Kept apart from serialNumber, which stays empty until connect() has read "serial_no".
        usbSerialString = info->serialNumber;
        name = info->product;
    }
    try
    {
        // The integer answer is not looked at: the flag below records only that nothing was
        // thrown, not that the address holds text.
        usbDevice->getValue("mac_ble_adv", bleAddress);
        bleAddressRead = true;
    }
    catch (const std::exception&)
    {
        bleAddress.clear();
    }
}

KalvostarUSBDevice::~KalvostarUSBDevice()
{
    // The worker calls this object: it must be gone before the object is,
    // also when others still hold the device object.
    if (connected.load())
        if (const auto device = getNorvikDevice())
        {
            device->stopWorker();
            device->setNotificationsListener(nullptr);
        }
}

//==============================================================================
ReturnValue KalvostarUSBDevice::initialize() { return ReturnValue::Ok; }

bool KalvostarUSBDevice::isConnectable() { return true; }

// Causes no traffic. It tells whether connect() went through without a later disconnect(), not
// whether the unit still answers.
bool KalvostarUSBDevice::isConnected() { return getNorvikDevice() != nullptr && connected.load(); }

std::shared_ptr<KalvostarNorvikDevice> KalvostarUSBDevice::getNorvikDevice() const
{
    // The mutex covers the copy alone. The caller's shared pointer keeps the object alive even if
    // replaceNorvikDevice() swaps it in the meantime.
    const std::lock_guard lock(deviceMutex);
    return usbDevice;
}

bool KalvostarUSBDevice::hasBleAddress() const
{
    const std::lock_guard lock(stateMutex);
    return bleAddressRead;
}

int64_t KalvostarUSBDevice::wallMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}

ReturnValue KalvostarUSBDevice::connect()
{
    {
        // Opening and starting the worker must not meet traffic or a replacement
        // of the device object; the lock is re-entrant for a replacement that
        // connects again.
        const TimedMutexLock lock(deviceLock);
        if (!lock)
            return ReturnValue::UsbLockFailed;
        const auto device = getNorvikDevice();
        if (device == nullptr)
            return ReturnValue::UsbOpenFailed;

        // Read into locals first, so that a failed open or read leaves the cached serial number
        // and region at their former values.
        std::string serial;
        int regionRead = 0;
        // The worker uses the device object too: it must not run while the object opens.
        device->stopWorker();
        try
        {
            device->open(true);
            std::string regionText;
            device->getValue("serial_no", serial);
            device->getValue("regulatory_region", regionText);
            // Empty text counts as region 0 and "2" as 2. Text that does not start with a number
            // makes stoi throw, which ends in the last handler as UsbOpenFailed.
            regionRead = regionText.empty() ? 0 : std::stoi(regionText);
        }
        catch (const NVK::Exceptions::USBBackendException& e)
        {
            // Only the exact wording of the exception tells the two failures apart, so a changed
            // message in the USB layer would turn UsbInfoReadFailed into UsbOpenFailed.
            return std::string(e.what()) == "Failed to read device info" ? ReturnValue::UsbInfoReadFailed
                                                                         : ReturnValue::UsbOpenFailed;
        }
        catch (...)
        {
            return ReturnValue::UsbOpenFailed;
        }
        {
            const std::lock_guard state(stateMutex);
            region = regionRead;
            serialNumber = serial;
        }

        // The listener goes in before the worker starts, so that the first notification already
        // has a receiver.
        device->setNotificationsListener(this);
        device->startWorker();
        connected = true;
        const std::lock_guard state(stateMutex);
        lastConnected = wallMilliseconds();
    }
    // Reported after this function has let go of deviceLock, because the detector takes
    // devicesLock, and a hot-plug pass takes devicesLock first and deviceLock second. The opposite
    // order here could leave two threads waiting for each other. Called from
    // replaceNorvikDevice(), deviceLock is still held, but there the hot-plug pass already owns
    // devicesLock.
    reportConnected();
    return ReturnValue::Ok;
}

void KalvostarUSBDevice::reportConnected()
{
    if (detector == nullptr || getNorvikDevice() == nullptr)
        return;
    detector->with([this](USBDetector& owner) { owner.notifyDeviceUpdated(*this); });
}

ReturnValue KalvostarUSBDevice::disconnect()
{
    // Goes on without the lock too: a worker must never be left running.
    const TimedMutexLock lock(deviceLock);
    if (const auto device = getNorvikDevice())
    {
        device->stopWorker();
        device->setNotificationsListener(nullptr);
    }
    // From here on the exchanges answer UsbNotOpened without touching the device object, although
    // that stays open.
    connected = false;
    return ReturnValue::Ok;
}

// Unlike disconnect(), this leaves the listener and the connected flag alone, so a transport whose
// worker was stopped for an enumeration is still connected again when its new object arrives.
void KalvostarUSBDevice::stopNotificationWorker()
{
    const TimedMutexLock lock(deviceLock);
    if (const auto device = getNorvikDevice())
        device->stopWorker();
}

void KalvostarUSBDevice::replaceNorvikDevice(std::shared_ptr<KalvostarNorvikDevice> device)
{
    const TimedMutexLock lock(deviceLock);
    if (!lock)
    {
        // The old object still works; the next re-enumeration offers a new one again.
        juce::Logger::writeToLog("KalvostarUSBDevice::replaceNorvikDevice - device lock busy, object kept");
        return;
    }
    std::shared_ptr<KalvostarNorvikDevice> previous;
    {
        // Released before the comparison below, which calls getNorvikDevice() and takes the same
        // non-recursive mutex. If the enumeration hands in the object already held, previous
        // equals it and its worker is not touched here.
        const std::lock_guard guard(deviceMutex);
        previous = std::exchange(usbDevice, std::move(device));
    }
    // One worker per unit: the old object's must not go on beside the new one's.
    if (previous != nullptr && previous != getNorvikDevice())
    {
        previous->stopWorker();
        previous->setNotificationsListener(nullptr);
    }
    // Lets go of the old object before connect() opens the new one for the same unit.
    previous.reset();
    // Nothing above clears the connected flag, so it still tells whether the transport was in use
    // on the old object. If it was not, the new object is only stored.
    if (isConnected())
        connect();
}

//==============================================================================
template <typename Call>
ReturnValue KalvostarUSBDevice::exchange(Operation operation, Call&& call)
{
    // Checked before the lock, so that an unconnected transport answers at once instead of waiting
    // behind a running exchange.
    if (!isConnected())
        return ReturnValue::UsbNotOpened;
    const TimedMutexLock lock(deviceLock);
    if (!lock)
        return ReturnValue::UsbLockFailed;
    // Fetched only under the lock: a replacement may have swapped the object while this call was
    // waiting.
    const auto device = getNorvikDevice();
    if (device == nullptr)
        return ReturnValue::UsbNotOpened;
    try
    {
        return resultOf(operation, call(*device));
    }
    catch (const NVK::Exceptions::USBBackendException&)
    {
        // What the device object throws ends here as a return value; callers such as readMessage()
        // have no handler of their own around the exchange.
        return ReturnValue::UsbDriverError;
    }
    catch (...)
    {
        return ReturnValue::UsbUnknownError;
    }
}

ReturnValue KalvostarUSBDevice::getValue(const std::string& key, std::string& value)
{
    return exchange(Operation::Get, [&](KalvostarNorvikDevice& d) { return d.getValue(key, value); });
}

ReturnValue KalvostarUSBDevice::setValue(const std::string& key, const std::string& value)
{
    return exchange(Operation::Set, [&](KalvostarNorvikDevice& d) { return d.setValue(key, value); });
}

ReturnValue KalvostarUSBDevice::setValueBinary(const std::string& key, const std::vector<uint8_t> value)
{
    return exchange(Operation::SetBinary,
                    [&](KalvostarNorvikDevice& d) { return d.setValueBinary(key, value.data(), value.size()); });
}

// Repeats the guards of exchange() instead of using it, because the success codes differ:
// resultOf() takes 0 as done, while here only a positive answer counts.
ReturnValue KalvostarUSBDevice::driverSetting(IMessage& message, uint8_t kind, bool read)
{
    if (!isConnected())
        return ReturnValue::UsbNotOpened;
    const TimedMutexLock lock(deviceLock);
    if (!lock)
        return ReturnValue::UsbLockFailed;
    const auto device = getNorvikDevice();
    if (device == nullptr)
        return ReturnValue::UsbNotOpened;
    // Little-endian, in as many of the first four bytes as the message holds.
    const std::size_t bytes = std::min<std::size_t>(4, message.getSize());
    try
    {
        // The driver layer answers a positive count when the driver took the call.
        int result = 0;
        uint32_t value = 0;
        if (read)
        {
            // A rate of 48000 is 0xBB80 and is stored as 80 BB 00 00; a message of two bytes
            // receives just 80 BB. Bytes after the fourth stay as they were.
            result = kind == sampleRateKind ? device->getSampleRate(value) : device->getBufferSize(value);
            // A refused read leaves the message untouched, unlike a named read, which overwrites
            // the whole buffer.
            if (result > 0)
                for (std::size_t i = 0; i < bytes; ++i)
                    message.data()[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
        }
        else
        {
            // Bytes the message does not have count as zero: two bytes 80 BB give 0x80 + 0xBB00 =
            // 48000.
            for (std::size_t i = 0; i < bytes; ++i)
                value |= static_cast<uint32_t>(message.data()[i]) << (8 * i);
            result = kind == sampleRateKind ? device->setSampleRate(value) : device->setBufferSize(value);
        }
        // A refused setting is a driver error, not a value of 0.
        return result > 0 ? ReturnValue::Ok : ReturnValue::UsbDriverError;
    }
    catch (...)
    {
        return ReturnValue::UsbDriverError;
    }
}

ReturnValue KalvostarUSBDevice::readMessage(IMessage& message)
{
    uint8_t kind = 0;
    try
    {
        kind = message.getKind();
    }
    catch (...)
    {
        return ReturnValue::UsbDriverError;
    }
    if (kind == sampleRateKind || kind == bufferSizeKind)
        return driverSetting(message, kind, true);

    std::string text;
    const auto result = getValue(std::string(message.getName()), text);
    // Whatever the result: a failed read leaves a zero-filled buffer.
    if (const auto size = message.getSize(); size != 0)
    {
        // Text shorter than the message is padded and longer text is cut: "abc" in a message of 8
        // bytes gives 3 characters and 5 zeros, while 12 characters lose the last 4 and leave no
        // terminating zero. The result does not tell of the cut.
        const auto taken = std::min(size, text.size());
        std::memcpy(message.data(), text.data(), taken);
        std::memset(message.data() + taken, 0, size - taken);
    }
    return result;
}

ReturnValue KalvostarUSBDevice::writeMessage(IMessage& message)
{
    uint8_t kind = 0;
    try
    {
        kind = message.getKind();
    }
    catch (...)
    {
        return ReturnValue::UsbDriverError;
    }
    if (kind == sampleRateKind || kind == bufferSizeKind)
        return driverSetting(message, kind, false);

    // The length comes from the message, not from a terminator, so zero bytes go along: "abc" in a
    // message of 8 bytes becomes a value of 8 bytes.
    const std::string value(reinterpret_cast<const char*>(message.data()), message.getSize());
    return setValue(std::string(message.getName()), value);
}

//==============================================================================
std::string KalvostarUSBDevice::getName()
{
    const std::lock_guard lock(stateMutex);
    return name;
}

// The copy is made under the mutex because a connect on the hot-plug thread may be writing the
// string.
std::string KalvostarUSBDevice::getSerialNumber()
{
    const std::lock_guard lock(stateMutex);
    return serialNumber;
}

// 0 stands both for a unit not yet connected and for one whose region text is empty.
int KalvostarUSBDevice::getRegion()
{
    const std::lock_guard lock(stateMutex);
    return region;
}

// The detector finds the transport by device id plus this address, so it has to stay equal to the
// address in the map key. It is written only at construction.
std::string KalvostarUSBDevice::getBleAddress()
{
    const std::lock_guard lock(stateMutex);
    return bleAddress;
}

KnownDeviceRecord KalvostarUSBDevice::getKnownDeviceRecord()
{
    const std::lock_guard lock(stateMutex);
    KnownDeviceRecord record;
    record.name = fromUtf8(name);
    // Not read from the unit: it is empty until applyKnownDeviceRecord() has stored one.
    record.mac_bt_uuid = fromUtf8(macBtUuid);
    record.win_bt_mac_addr = fromUtf8(bleAddress);
    record.serial = fromUtf8(serialNumber);
    // The transport tracks neither this nor auto_connect, so both go out as fixed values and say
    // nothing about the unit.
    record.last_seen = 0;
    record.last_connected = lastConnected;
    record.device_type = deviceType;
    record.auto_connect = false;
    return record;
}

// Takes over two fields only; the name, serial number and address in this object come from the
// unit itself. A last_connected of 0 means no known time and keeps the present one.
void KalvostarUSBDevice::applyKnownDeviceRecord(KnownDeviceRecord record)
{
    const std::lock_guard lock(stateMutex);
    macBtUuid = record.mac_bt_uuid.toStdString();
    if (record.last_connected != 0)
        lastConnected = record.last_connected;
}

void KalvostarUSBDevice::setTransferActive(bool active)
{
    // The exchange yields the old state in one step, so ending a transfer twice reports it once.
    // The flag is already down when the detector hears of it, so its next pass is not held back by
    // this transfer.
    const bool wasActive = transferActive.exchange(active);
    if (wasActive && !active && detector != nullptr)
        detector->with([](USBDetector& owner) { owner.transferEnded(); });
}

bool KalvostarUSBDevice::isRemovalPending() { return removalPending.load() != 0; }

// Answers whether the mark was already set: the first call gives false and later ones true, also
// when two threads call at once.
bool KalvostarUSBDevice::markForRemoval() { return removalPending.exchange(1) != 0; }

void KalvostarUSBDevice::clearLastConnected()
{
    const std::lock_guard lock(stateMutex);
    lastConnected = 0;
}

void KalvostarUSBDevice::abortPendingLocks() { deviceLock.abort = true; }

void KalvostarUSBDevice::resumeLocks() { deviceLock.abort = false; }

void KalvostarUSBDevice::setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs)
{
    if (const auto device = getNorvikDevice())
        device->setWorkerIntervals(withinBurstMs, afterBurstMs, idleMs);
}

void KalvostarUSBDevice::upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                                juce::Thread* thread)
{
    // The USB half needs no acknowledgement waits.
    auto usbChunking = chunking;
    // Set on a copy, so that the public chunking keeps its own values and still supplies the rest,
    // such as the retry pause.
    usbChunking.chunkSize = uploadRecords::usbChunkSize;
    usbChunking.waitForAck = nullptr;
    sendUploadChunks(*this, record, listener, thread, usbChunking, clock);
}

// Takes no deviceLock itself. disconnect() holds that lock while it stops the worker, so a
// listener that starts an exchange from here can find it taken.
void KalvostarUSBDevice::notificationReceived(const uint8_t* data, uint64_t length)
{
    // A listener that throws must not end the worker: the next notification still comes.
    try
    {
        forwardNotification(data, static_cast<std::size_t>(length));
    }
    catch (const std::exception& e)
    {
        logException("notificationReceived", e.what());
    }
    catch (...)
    {
        logException("notificationReceived", "unknown exception");
    }
}

} // namespace norvik::kalvostar
