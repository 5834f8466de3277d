/*
 * Reads and sets named values by writing a request record and then reading answers until the unit
 * is no longer busy. A separate worker polls for notifications and hands them to a registered
 * listener. The worker reaches the device through a state object that holds its owner, stop flag
 * and pauses, so it has to end before the device does. Results are codes from usbResult or the
 * unit's own status, while transport exceptions other than a length error reach the caller of a
 * get or set.
 */
#include "usb/KalvostarNorvikDevice.h"

#include "usb/KalvostarMessage.h"
#include "usb/UsbApi.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <stdexcept>

namespace norvik::kalvostar
{

namespace
{

// A status is told by its low 16 bits; the high ones are passed on as they are.
uint32_t statusCode(uint32_t status) { return status & 0xFFFF; }

// The unit's status as a result; an answer that claims success where no
// success answer was expected is malformed.
int statusResult(uint32_t status)
{
    const uint32_t code = statusCode(status);
    if (code == usbApi::statusDspError)
        return usbResult::dspError;
    if (code == usbApi::statusOk)
        return usbResult::malformed;
    return static_cast<int>(status);
}

bool isBusy(uint16_t type, uint32_t status)
{
    return type == usbApi::statusAnswer && statusCode(status) == usbApi::statusBusy;
}

} // namespace

KalvostarNorvikDevice::KalvostarNorvikDevice(const NVK::NorvikDeviceID& deviceId,
                                             const NVK::SupportedDeviceIdList& supportedIdList,
                                             std::unique_ptr<NVK::INorvikDeviceBackend> deviceBackend)
    : NorvikDevice(deviceId, supportedIdList, std::move(deviceBackend))
{
}

// The worker calls back into this object, so it is stopped before the members are destroyed.
KalvostarNorvikDevice::~KalvostarNorvikDevice() { stopWorker(); }

// Only the address is stored, so the clock must outlive its use here.
void KalvostarNorvikDevice::setClock(norvik::Clock& pauseClock) { clock = &pauseClock; }

void KalvostarNorvikDevice::pauseFor(std::chrono::milliseconds duration) { clock.load()->sleepFor(duration); }

template <typename Answer, typename Judge>
int KalvostarNorvikDevice::readAnswer(Judge&& judge)
{
    for (int32_t reads = 1;; ++reads)
    {
        // Each attempt starts with a fresh record, so nothing from a busy answer carries over.
        KalvostarMessage answer{Answer()};
        try
        {
            readMessage(answer);
        }
        catch (const std::length_error&)
        {
            return usbResult::malformed;
        }
        const auto& body = answer.message().body;
        if (isBusy(body.type, body.status))
        {
            // The count covers reads, not pauses: a limit of 3 would allow three reads with two
            // pauses between them.
            if (reads >= busyRetryCount)
                return usbResult::stillBusy;
            pauseFor(std::chrono::milliseconds(busyRetryDelayMs));
            continue;
        }
        return judge(body);
    }
}

int KalvostarNorvikDevice::getValue(const std::string& name, std::string& out)
{
    KalvostarMessage request{usbApi::get_msg_t(name)};
    writeMessage(request);
    return readAnswer<usbApi::get_msg_res_t>(
        [&out](const usbApi::get_res_t& body)
        {
            if (body.type == usbApi::valueAnswer && statusCode(body.status) == usbApi::statusOk)
            {
                out = body.value;
                return usbResult::done;
            }
            // Any other answer empties the output. An answer that stays busy or is malformed by
            // length never gets here and leaves it as it was.
            out.clear();
            return statusResult(body.status);
        });
}

int KalvostarNorvikDevice::awaitSetAnswer(bool binary)
{
    return readAnswer<usbApi::set_msg_res_t>(
        [this, binary](const usbApi::set_res_t& body)
        {
            // A status is accepted as success only in a set answer with a length of 4. In any
            // other answer, a success code ends up as malformed in statusResult.
            if (body.type == usbApi::setAnswer && body.length == 4)
            {
                if (statusCode(body.status) == usbApi::statusOk)
                    return usbResult::done;
                // Only binary sets pass a failing status on to the listener as well; the caller
                // gets the result either way.
                if (binary)
                    reportBinarySetStatus(body.status);
            }
            return statusResult(body.status);
        });
}

void KalvostarNorvikDevice::reportBinarySetStatus(uint32_t status)
{
    juce::Logger::outputDebugString("KalvostarNorvikDevice::setValueBinary() - gattStatus " + juce::String(status));
    // Loaded once, so the null check and the call use the same pointer. The listener runs on the
    // thread that called setValueBinary, not on the worker.
    if (auto* listener = notificationsListener.load())
    {
        usbApi::notif_msg_send_t statusNotification(status);
        statusNotification.serialize();
        listener->notificationReceived(statusNotification.wire.data(), statusNotification.size);
    }
}

template <typename Request>
static void sendSetRequest(KalvostarNorvikDevice& device, Request&& request)
{
    KalvostarMessage message{std::forward<Request>(request)};
    device.writeMessage(message);
}

int KalvostarNorvikDevice::setValue(const std::string& name, const std::string& value)
{
    sendSetRequest(*this, usbApi::set_msg_t(name, value));
    return awaitSetAnswer(false);
}

int KalvostarNorvikDevice::setValueBinary(const std::string& name, const uint8_t* data, size_t count)
{
    sendSetRequest(*this, usbApi::set_msg_binary_t(name, data, count));
    return awaitSetAnswer(true);
}

void KalvostarNorvikDevice::readNotification(uint8_t* buffer, uint64_t& length)
{
    try
    {
        KalvostarMessage record{usbApi::notif_msg_req_t()};
        readMessage(record);
        const auto& body = record.message().body;
        // The buffer must have room for the whole payload, which is copied whatever length the
        // record states. On failure the length is not written, so callers set it to 0 beforehand.
        std::memcpy(buffer, body.payload.data(), body.payload.size());
        length = body.length;
    }
    catch (const std::exception&)
    {
        // An unplugged or closed unit simply has no notification.
    }
}

void KalvostarNorvikDevice::startWorker()
{
    // Ends an earlier worker first, so two never poll at once. The new one gets its own state,
    // untouched by the stop flag set on the old one.
    stopWorker();
    auto state = std::make_shared<WorkerState>();
    state->owner = this;
    workerState = state;
    worker.start();
}

void KalvostarNorvikDevice::stopWorker()
{
    // The flag is cleared before stop() so that the loops can end at their next check; the state
    // is released only after stop() returns.
    if (workerState)
        workerState->running = false;
    worker.stop();
    workerState.reset();
}

void KalvostarNorvikDevice::setWorkerIntervals(int32_t withinBurstMs, int32_t afterBurstMs, int32_t idleMs)
{
    // Without a worker the values are dropped, and each start creates a new state, so the
    // intervals have to be set again after startWorker().
    if (!workerState)
        return;
    workerState->pauseWithinBurstMs = withinBurstMs;
    workerState->pauseAfterBurstMs = afterBurstMs;
    workerState->pauseWhenIdleMs = idleMs;
}

void KalvostarNorvikDevice::setNotificationsListener(KalvostarNorvikDeviceNotificationsListener* listener)
{
    notificationsListener = listener;
}

void KalvostarNorvikDevice::notificationWorker(norvik::WorkerThread& self, std::shared_ptr<WorkerState> state)
{
    const auto stopped = [&] { return self.shouldStop() || !state->running; };
    auto& owner = *state->owner;
    uint8_t buffer[usbApi::wireSize];
    uint64_t length = 0;
    const auto readOne = [&]
    {
        // A failed read leaves both buffer and length alone. Clearing them first makes a failure
        // look like an empty notification, and stale data is not delivered twice.
        std::memset(buffer, 0, sizeof buffer);
        length = 0;
        owner.readNotification(buffer, length);
    };

    // Whatever queued up before the worker started is stale.
    do
    {
        if (stopped())
            return;
        readOne();
    } while (length != 0);

    while (!stopped())
    {
        // The idle pause holds unless this round handles a notification. Two notifications
        // followed by an empty read give two pauses within the burst and then one after it.
        int32_t pause = state->pauseWhenIdleMs;
        while (!stopped())
        {
            readOne();
            // Stopping is checked again after the read, so a notification that arrives during
            // shutdown is not delivered.
            if (stopped() || length == 0)
                break;
            // Loaded anew for each notification, so a changed listener takes effect at the next
            // one. With none set, notifications are still read and discarded.
            if (auto* listener = owner.notificationsListener.load())
            {
                // A listener's fault costs its notification, not the worker.
                try
                {
                    listener->notificationReceived(buffer, length);
                }
                catch (const std::exception& e)
                {
                    juce::Logger::writeToLog(juce::String("USB notifications: the listener threw: ") + e.what());
                }
                catch (...)
                {
                    juce::Logger::writeToLog("USB notifications: the listener threw an unknown exception");
                }
            }
            owner.pauseFor(std::chrono::milliseconds(state->pauseWithinBurstMs.load()));
            pause = state->pauseAfterBurstMs;
        }
        // Skips the last pause when stopping, so shutdown is not delayed by it.
        if (!stopped())
            owner.pauseFor(std::chrono::milliseconds(pause));
    }
}

} // namespace norvik::kalvostar
