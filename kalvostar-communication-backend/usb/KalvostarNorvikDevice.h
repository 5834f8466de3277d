#pragma once

#include "nvk/NorvikDevice.h"

#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace norvik::kalvostar
{

// Receives notification payloads (on the worker thread) and the 5-byte status
// notification of a failed binary set (on the caller's thread).
class KalvostarNorvikDeviceNotificationsListener
{
public:
    virtual void notificationReceived(const uint8_t* data, uint64_t length) = 0;
    virtual ~KalvostarNorvikDeviceNotificationsListener() = default;
};

// Results of getValue, setValue and setValueBinary; any other result is the
// unit's status in full.
namespace usbResult
{
inline constexpr int done = 0;
// Still busy after busyRetryCount answers.
inline constexpr int stillBusy = -1;
// The unit answered status 13 (usbApi::statusDspError).
inline constexpr int dspError = -2;
// A malformed answer, also one of an unexpected type or length that claims success.
inline constexpr int malformed = -3;
} // namespace usbResult

// A unit of the product family: named values over the family's records, with
// bounded busy retries, and a worker that polls the unit's notifications.
class KalvostarNorvikDevice : public NVK::NorvikDevice
{
public:
    struct WorkerState
    {
        KalvostarNorvikDevice* owner = nullptr;
        std::atomic<bool> running{true};
        std::atomic<int32_t> pauseWithinBurstMs{5};
        std::atomic<int32_t> pauseAfterBurstMs{10};
        std::atomic<int32_t> pauseWhenIdleMs{10};
    };

    KalvostarNorvikDevice(const NVK::NorvikDeviceID& id, const NVK::SupportedDeviceIdList& supportedIds,
                          std::unique_ptr<NVK::INorvikDeviceBackend> backend);
    ~KalvostarNorvikDevice() override;

    int getValue(const std::string& name, std::string& out);
    int setValue(const std::string& name, const std::string& value);
    int setValueBinary(const std::string& name, const uint8_t* data, size_t count);

    // buffer holds at least 508 bytes; left as it was when the read fails.
    void readNotification(uint8_t* buffer, uint64_t& length);

    void startWorker();
    // Not from the worker thread itself: it joins it.
    void stopWorker();
    void setWorkerIntervals(int32_t withinBurstMs, int32_t afterBurstMs, int32_t idleMs);
    void setNotificationsListener(KalvostarNorvikDeviceNotificationsListener* listener);

    // The clock of the busy pauses and the worker's pauses (a manual clock in
    // tests); set before startWorker.
    void setClock(norvik::Clock& pauseClock);

private:
    // Reads answers while the unit is busy (bounded); judge turns the first
    // other answer into the result.
    template <typename Answer, typename Judge>
    int readAnswer(Judge&& judge);
    int awaitSetAnswer(bool binary);
    void reportBinarySetStatus(uint32_t status);
    static void notificationWorker(norvik::WorkerThread& self, std::shared_ptr<WorkerState> state);

    std::shared_ptr<WorkerState> workerState;
    std::atomic<KalvostarNorvikDeviceNotificationsListener*> notificationsListener{nullptr};
    int32_t busyRetryCount = 50;
    int32_t busyRetryDelayMs = 3;
    void pauseFor(std::chrono::milliseconds duration);

    std::atomic<norvik::Clock*> clock{&norvik::systemClock()};
    // Last: it ends before the members its body uses. Its body takes the
    // state that startWorker set before starting it.
    norvik::WorkerThread worker{"USB notifications",
                                [this](norvik::WorkerThread& self) { notificationWorker(self, workerState); }};
};

// Units of product groups 1 and 2.
class KalvostarHeadphonesNorvikDevice : public KalvostarNorvikDevice
{
public:
    using KalvostarNorvikDevice::KalvostarNorvikDevice;
};

} // namespace norvik::kalvostar
