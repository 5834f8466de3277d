#include "nvk/UsbDetection.h"

#include "nvk/Exceptions.h"
#include "nvk/UsbDevicePath.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace NVK
{

namespace
{
// Only one detection may exist at a time.
std::atomic<bool> detectionExists{false};
// Both sources end a wait at once on wake(), which stopping uses: a wait
// needs no time-out of its own, and one would only wake the thread for nothing.
constexpr auto eventWait = std::chrono::hours(1);

// The unit behind a device path, when it is one of the supported ones.
std::optional<NorvikDeviceID> supportedUnitAt(const std::wstring& path, const SupportedDeviceIdList& supportedIds)
{
    auto id = parseUsbDevicePath(path);
    if (id && !idListContains(supportedIds, id->vendorId, id->productId))
        id.reset();
    return id;
}
} // namespace

UsbDetectionThread::UsbDetectionThread(Callback callback_, const SupportedDeviceIdList& supportedIds_,
                                       std::unique_ptr<IHotplugSource> source_)
    : supportedIds(supportedIds_), callback(std::move(callback_)), source(std::move(source_)),
      worker("USB detection", [this](norvik::WorkerThread& self) { run(self); })
{
    worker.start();
    std::unique_lock lock(startMutex);
    startChanged.wait(lock, [this] { return ready || failed; });
    if (failed)
    {
        lock.unlock();
        worker.stop();
        throw Exceptions::USBBackendException("USB hot-plug detection failed to start: " + failure);
    }
}

UsbDetectionThread::~UsbDetectionThread()
{
    worker.signalStop();
    source->wake();
    worker.stop();
    detectionExists = false;
}

void UsbDetectionThread::run(norvik::WorkerThread& self)
{
    std::string whyNot;
    if (detectionExists.exchange(true))
        whyNot = "another USB detection is running";
    else
    {
        try
        {
            source->start();
        }
        catch (const std::exception& e)
        {
            detectionExists = false;
            whyNot = e.what();
        }
    }
    {
        const std::lock_guard lock(startMutex);
        failed = !whyNot.empty();
        failure = whyNot;
        ready = !failed;
    }
    startChanged.notify_all();
    if (!whyNot.empty())
        return;

    while (!self.shouldStop())
    {
        const auto event = source->wait(eventWait);
        if (!event || self.shouldStop())
            continue;
        if (const auto id = supportedUnitAt(event->devicePath, supportedIds))
            deliver(*id, event->arrived);
    }
}

void UsbDetectionThread::deliver(const NorvikDeviceID& id, bool arrived)
{
    // The listener's fault must not end the detection, nor the program.
    try
    {
        callback(id, arrived);
    }
    catch (const std::exception& e)
    {
        spdlog::error("USB detection: a hot-plug listener threw: {}", e.what());
    }
    catch (...)
    {
        spdlog::error("USB detection: a hot-plug listener threw an unknown exception");
    }
}

std::unique_ptr<UsbDetectionThread> startUsbDetection(UsbDetectionThread::Callback callback,
                                                      const SupportedDeviceIdList& supportedIds)
{
    return std::make_unique<UsbDetectionThread>(std::move(callback), supportedIds, createHotplugSource());
}

std::vector<NorvikDeviceID> listPresentUsbDevices(const SupportedDeviceIdList& supportedIds)
{
    std::vector<NorvikDeviceID> ids;
    for (const auto& path : createHotplugSource()->listPresentPaths())
        if (const auto id = supportedUnitAt(path, supportedIds))
            ids.push_back(*id);
    return ids;
}

} // namespace NVK
