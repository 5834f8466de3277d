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
constexpr auto startWaitStep = std::chrono::milliseconds(1);
constexpr auto eventWait = std::chrono::milliseconds(250);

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
    : supportedIds(supportedIds_), callback(std::move(callback_)), source(std::move(source_))
{
    thread = std::thread(&UsbDetectionThread::run, this);
    while (!ready.load() && !failed.load())
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + startWaitStep);
    if (failed.load())
    {
        thread.join();
        throw Exceptions::USBBackendException("USB hot-plug detection failed to start: " + failure);
    }
}

UsbDetectionThread::~UsbDetectionThread()
{
    stopping = true;
    source->wake();
    if (thread.joinable())
        thread.join();
    detectionExists = false;
}

void UsbDetectionThread::run()
{
    if (detectionExists.exchange(true))
    {
        failure = "another USB detection is running";
        failed = true;
        return;
    }
    try
    {
        source->start();
    }
    catch (const std::exception& e)
    {
        detectionExists = false;
        failure = e.what();
        failed = true;
        return;
    }
    ready = true;

    while (!stopping.load())
    {
        const auto event = source->wait(eventWait);
        if (!event || stopping.load())
            continue;
        if (const auto id = supportedUnitAt(event->devicePath, supportedIds))
            callback(*id, event->arrived);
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
