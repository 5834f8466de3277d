#pragma once

#include "hotplug/HotplugSource.h"
#include "nvk/NorvikDeviceID.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace NVK
{

// Reports arrivals and removals of supported USB units on a thread of its
// own. Only one can exist in the process at a time.
class UsbDetectionThread
{
public:
    using Callback = std::function<void(NorvikDeviceID id, bool arrived)>;

    // Returns once the thread listens; throws USBBackendException when it
    // cannot start listening (never waits for ever).
    UsbDetectionThread(Callback callback, const SupportedDeviceIdList& supportedIds,
                       std::unique_ptr<IHotplugSource> source);
    // Ends the thread; not from within the callback.
    ~UsbDetectionThread();

    UsbDetectionThread(const UsbDetectionThread&) = delete;
    UsbDetectionThread& operator=(const UsbDetectionThread&) = delete;

private:
    void run();

    std::thread thread;
    SupportedDeviceIdList supportedIds;
    Callback callback;
    std::unique_ptr<IHotplugSource> source;
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
    std::string failure;
};

std::unique_ptr<UsbDetectionThread> startUsbDetection(UsbDetectionThread::Callback callback,
                                                      const SupportedDeviceIdList& supportedIds);

// The supported units present now, through the installation's hot-plug source.
std::vector<NorvikDeviceID> listPresentUsbDevices(const SupportedDeviceIdList& supportedIds);

} // namespace NVK
