/*
 * Answers the device interface from a simulated unit, with the result codes of either the BLE or
 * the USB half. A get or set goes through exchange(), which logs the call, spends an injected
 * failure, checks the connection, takes the transport lock and only then talks to the unit. The
 * state mutex guards the log, the injections and the identity, and is not held while messages are
 * exchanged or hooks run, so those can call back. connect() has to succeed before an exchange can;
 * it also reads the identity and starts the notification worker when one is wanted.
 */
#include "sim-transports/SimTransport.h"

#include "interfaces/KnownDeviceRecord.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace norvik::kalvostar::testing
{
namespace
{

// The values follow the field order of Codes. BLE gives one code for a failed get, set and binary
// set, so a test can't tell these apart by result; USB has one for each.
SimTransport::Codes codesOf(SimTransport::Half half)
{
    using R = ReturnValue;
    if (half == SimTransport::Half::Ble)
        return {R::BleNotConnected,    R::BleLockFailed,      R::BleConnectError,
                R::BlePeripheralError, R::BlePeripheralError, R::BlePeripheralError};
    return {R::UsbNotOpened, R::UsbLockFailed, R::UsbOpenFailed,
            R::UsbReadError, R::UsbWriteError, R::UsbWriteBinaryError};
}

int deviceTypeOf(const sim::SimulatedUnit& unit)
{
    return unit.config().kind == sim::DeviceKind::Headphones ? IKalvostarDevice::NVH : IKalvostarDevice::NVTX;
}

const char* nameOf(SimTransport::Op op)
{
    switch (op)
    {
    case SimTransport::Op::Connect:
        return "connect";
    case SimTransport::Op::Disconnect:
        return "disconnect";
    case SimTransport::Op::Get:
        return "get";
    case SimTransport::Op::Set:
        return "set";
    case SimTransport::Op::SetBinary:
        return "set-binary";
    }
    return "";
}

} // namespace

// The unit is dereferenced here, so it must not be null, and the clock is kept by reference and
// must outlive the transport. The BLE address is read once, here, and is empty when the unit has
// no such value.
SimTransport::SimTransport(Half half, std::shared_ptr<sim::SimulatedUnit> simulated, norvik::Clock& c)
    : which(half), resultCodes(codesOf(half)), unit(std::move(simulated)), clock(c)
{
    transportKind = half == Half::Ble ? bleTransport : usbTransport;
    deviceType = deviceTypeOf(*unit);
    chunking.chunkSize = half == Half::Ble ? uploadRecords::bleChunkSize : uploadRecords::usbChunkSize;
    bleAddress = unit->value("mac_ble_adv").value_or("");
}

// The worker's function captures this, so it must have stopped before the members it uses are
// destroyed.
SimTransport::~SimTransport() { stopWorker(); }

std::shared_ptr<SimTransport> SimTransport::ble(std::shared_ptr<sim::SimulatedUnit> unit, norvik::Clock& clock)
{
    return std::make_shared<SimTransport>(Half::Ble, std::move(unit), clock);
}

std::shared_ptr<SimTransport> SimTransport::usb(std::shared_ptr<sim::SimulatedUnit> unit, norvik::Clock& clock)
{
    return std::make_shared<SimTransport>(Half::Usb, std::move(unit), clock);
}

//==============================================================================
void SimTransport::failNext(Op op, const std::string& key, ReturnValue result, int count, int skip)
{
    const std::lock_guard guard(state);
    // A get of "version" with count 2 and skip 1 queues {nullopt, result, result}: one call
    // passes, then two fail. A second failNext() for the same op and key appends behind what is
    // still queued.
    auto& queue = failures[{op, key}];
    queue.insert(queue.end(), static_cast<size_t>(skip), std::nullopt);
    queue.insert(queue.end(), static_cast<size_t>(count), result);
}

void SimTransport::setConnectHook(std::function<void()> hook)
{
    const std::lock_guard guard(state);
    connectHook = std::move(hook);
}

void SimTransport::throwNext(Op op, const std::string& key)
{
    const std::lock_guard guard(state);
    ++throws[{op, key}];
}

void SimTransport::unplug()
{
    const std::lock_guard guard(state);
    unplugged = true;
}

// Logs first, so a call that throws or fails here still shows in exchanges(). The exact key is
// looked at before the empty one that stands for any key, and a throw comes before a queued
// result.
std::optional<ReturnValue> SimTransport::injected(Op op, const std::string& key)
{
    const std::lock_guard guard(state);
    log.push_back(op == Op::Connect || op == Op::Disconnect ? std::string(nameOf(op))
                                                            : std::string(nameOf(op)) + " " + key);
    for (const auto& k : {Key{op, key}, Key{op, std::string()}})
    {
        if (auto t = throws.find(k); t != throws.end() && t->second > 0)
        {
            --t->second;
            throw std::runtime_error(std::string("simulated failure of ") + nameOf(op) + " " + key);
        }
        if (auto f = failures.find(k); f != failures.end() && !f->second.empty())
        {
            // An entry is spent by the call that meets it. A nullopt gives no result, so the loop
            // goes on to the next key.
            const auto result = f->second.front();
            f->second.erase(f->second.begin());
            if (result)
                return result;
        }
    }
    return std::nullopt;
}

std::vector<std::string> SimTransport::exchanges() const
{
    const std::lock_guard guard(state);
    return log;
}

void SimTransport::clearExchanges()
{
    const std::lock_guard guard(state);
    log.clear();
}

//==============================================================================
ReturnValue SimTransport::initialize() { return ReturnValue::Ok; }

bool SimTransport::isConnectable()
{
    const std::lock_guard guard(state);
    return !unplugged;
}

bool SimTransport::isConnected()
{
    const std::lock_guard guard(state);
    return connectedFlag && !unplugged;
}

ReturnValue SimTransport::connect()
{
    ++connectCount;
    std::function<void()> hook;
    {
        const std::lock_guard guard(state);
        // The hook is copied and run without the mutex, which is not recursive: a hook that calls
        // unplug() would deadlock otherwise.
        hook = connectHook;
    }
    if (hook)
        hook();
    if (const auto result = injected(Op::Connect, {}))
        return *result;
    {
        const std::lock_guard guard(state);
        // Looked at after the hook, so a hook can unplug the unit and make this very connect fail.
        if (unplugged)
            return which == Half::Ble ? ReturnValue::BleNotConnectable : resultCodes.connectFailed;
        connectedFlag = true;
        // Every connect starts the worker again with its own pauses.
        pauses = {};
    }
    // Both halves read their identity while connecting; the results of the reads are not looked at.
    std::string serial;
    std::string regionText;
    unit->answerGet("serial_no", serial);
    unit->answerGet("regulatory_region", regionText);
    char* end = nullptr;
    const long number = std::strtol(regionText.c_str(), &end, 10);
    // An empty region counts as 0. "2" gives 2 and "12x" gives 12, while "abc" leaves end at the
    // start and is not numeric.
    const bool numeric = regionText.empty() || end != regionText.c_str();
    {
        const std::lock_guard guard(state);
        serialNumber = serial;
        // A region that is not a number undoes the connect on USB. BLE stays connected, but region
        // and lastConnected keep their earlier values.
        if (!numeric && which == Half::Usb)
        {
            connectedFlag = false;
            return resultCodes.connectFailed;
        }
        if (numeric)
        {
            region = regionText.empty() ? 0 : static_cast<int>(number);
            lastConnected =
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
        }
    }
    // startWorker() takes workerMutex, so the wish is read under state first and acted on
    // afterwards; this keeps the two mutexes from being held together.
    bool wanted = false;
    {
        const std::lock_guard guard(state);
        wanted = workerWanted;
    }
    if (wanted)
        startWorker();
    return ReturnValue::Ok;
}

ReturnValue SimTransport::disconnect()
{
    ++disconnectCount;
    // An injected result leaves the transport connected and the worker running.
    if (const auto result = injected(Op::Disconnect, {}))
        return *result;
    // Stopped before state is locked, because a listener called from the worker may need that
    // mutex.
    stopWorker();
    const std::lock_guard guard(state);
    connectedFlag = false;
    return ReturnValue::Ok;
}

//==============================================================================
ReturnValue SimTransport::exchange(Op op, const std::string& key, const std::function<uint32_t()>& talk)
{
    if (const auto result = injected(op, key))
        return *result;
    if (!isConnected())
        return resultCodes.notConnected;
    const TimedMutexLock locked(lock);
    if (!locked)
        return resultCodes.lockFailed;
    // Zero from the unit is success; any other number is folded into the one code for this op, so
    // its value is lost.
    if (talk() == 0)
        return ReturnValue::Ok;
    return op == Op::Get ? resultCodes.getFailed : op == Op::Set ? resultCodes.setFailed : resultCodes.binaryFailed;
}

ReturnValue SimTransport::getValue(const std::string& key, std::string& value)
{
    std::string answer;
    const auto result = exchange(Op::Get, key, [&] { return unit->answerGet(key, answer); });
    value = result == ReturnValue::Ok ? answer : std::string();
    return result;
}

ReturnValue SimTransport::setValue(const std::string& key, const std::string& value)
{
    // The BLE half writes texts: what stands before the first zero byte.
    const auto sent = which == Half::Ble ? std::string(value.c_str()) : value;
    return exchange(Op::Set, key, [&] { return unit->answerSet(key, sent); });
}

ReturnValue SimTransport::setValueBinary(const std::string& key, const std::vector<uint8_t> value)
{
    const std::string bytes(value.begin(), value.end());
    return exchange(Op::SetBinary, key, [&] { return unit->answerSet(key, bytes); });
}

ReturnValue SimTransport::readMessage(IMessage& message)
{
    std::string value;
    const auto result = getValue(std::string(message.getName()), value);
    const auto size = message.getSize();
    if (size > 0)
    {
        // Clearing first makes the outcome defined for short and failed reads: 2 bytes into a
        // message of 4 leave the last 2 zero, 6 bytes are cut to 4, and a failed get leaves zeros
        // throughout.
        std::memset(message.data(), 0, size);
        std::memcpy(message.data(), value.data(), std::min(size, value.size()));
    }
    return result;
}

ReturnValue SimTransport::writeMessage(IMessage& message)
{
    const std::string value(reinterpret_cast<const char*>(message.data()), message.getSize());
    return setValue(std::string(message.getName()), value);
}

//==============================================================================
std::string SimTransport::getName() { return unit->config().productName; }

std::string SimTransport::getSerialNumber()
{
    const std::lock_guard guard(state);
    return serialNumber;
}

int SimTransport::getRegion()
{
    const std::lock_guard guard(state);
    return region;
}

std::string SimTransport::getBleAddress()
{
    const std::lock_guard guard(state);
    return bleAddress;
}

KnownDeviceRecord SimTransport::getKnownDeviceRecord()
{
    const std::lock_guard guard(state);
    KnownDeviceRecord record;
    record.name = unit->config().productName;
    record.mac_bt_uuid = macBtUuid;
    record.win_bt_mac_addr = bleAddress;
    record.serial = serialNumber;
    record.last_connected = lastConnected;
    record.device_type = deviceType;
    return record;
}

void SimTransport::applyKnownDeviceRecord(KnownDeviceRecord record)
{
    const std::lock_guard guard(state);
    // Zero stands for no known time and must not wipe a stored one; the other fields of the record
    // are ignored.
    if (record.last_connected != 0)
        lastConnected = record.last_connected;
}

bool SimTransport::isRemovalPending() { return removalPending.load(); }

// The atomic exchange returns the earlier value, so the first caller gets false and later ones
// true.
bool SimTransport::markForRemoval() { return removalPending.exchange(true); }

void SimTransport::clearLastConnected()
{
    const std::lock_guard guard(state);
    lastConnected = 0;
}

void SimTransport::abortPendingLocks() { lock.abort = true; }

void SimTransport::resumeLocks() { lock.abort = false; }

void SimTransport::setNotificationIntervals(int withinBurstMs, int afterBurstMs, int idleMs)
{
    const std::lock_guard guard(state);
    pauses = {withinBurstMs, afterBurstMs, idleMs};
}

SimTransport::NotificationPauses SimTransport::notificationPauses() const
{
    const std::lock_guard guard(state);
    return pauses;
}

//==============================================================================
void SimTransport::uploadTick()
{
    if (which != Half::Ble)
        return;
    {
        const std::lock_guard guard(ackMutex);
        ackPending = true;
    }
    ackSignal.notify_all();
}

void SimTransport::waitForAck(juce::Thread* thread)
{
    std::unique_lock guard(ackMutex);
    // A tick that came before the wait is kept in ackPending, but several of them count as one.
    // The 5 ms slices let the thread's exit request end the wait without a tick; with no thread,
    // only a tick ends it.
    while (!ackPending && (thread == nullptr || !thread->threadShouldExit()))
        ackSignal.wait_for(guard, std::chrono::milliseconds(5));
    ackPending = false;
}

void SimTransport::upload(const UploadRecord& record, IKalvostarDeviceNotificationsListener* listener,
                          juce::Thread* thread)
{
    // A copy, so the wait that captures this call's thread does not stay in chunking after the
    // upload.
    auto how = chunking;
    if (which == Half::Ble)
        how.waitForAck = [this, thread](uint32_t) { waitForAck(thread); };
    sendUploadChunks(*this, record, listener, thread, how, clock);
}

//==============================================================================
std::size_t SimTransport::pumpNotifications()
{
    std::size_t count = 0;
    while (const auto payload = unit->takeNotificationPayload())
    {
        forwardNotification(payload->data(), payload->size());
        ++count;
    }
    return count;
}

void SimTransport::setNotificationWorker(bool on)
{
    bool running = false;
    {
        const std::lock_guard guard(state);
        workerWanted = on;
        running = connectedFlag;
    }
    if (!on)
        stopWorker();
    else if (running)
        startWorker();
}

void SimTransport::startWorker()
{
    const std::lock_guard guard(workerMutex);
    // A worker from an earlier connect is stopped before its replacement is made, so that one
    // worker at a time pumps.
    if (worker != nullptr)
        worker->stop();
    worker = std::make_unique<norvik::WorkerThread>("SimTransport notifications",
                                                    [this](norvik::WorkerThread& self)
                                                    {
                                                        while (!self.shouldStop())
                                                        {
                                                            pumpNotifications();
                                                            self.waitFor(std::chrono::milliseconds(1));
                                                        }
                                                    });
    worker->start();
}

void SimTransport::stopWorker()
{
    const std::lock_guard guard(workerMutex);
    if (worker != nullptr)
        worker->stop();
    worker.reset();
}

} // namespace norvik::kalvostar::testing
