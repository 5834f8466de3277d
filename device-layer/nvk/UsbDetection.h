#pragma once

#include "hotplug/HotplugSource.h"
#include "norvik/WorkerThread.h"
#include "nvk/NorvikDeviceID.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace NVK
{

// Reports arrivals and removals of supported USB units on a thread of its
// own. Only one can exist in the process at a time. A callback that throws is
// logged and the detection goes on.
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
    void run(norvik::WorkerThread& self);
    void deliver(const NorvikDeviceID& id, bool arrived);

    SupportedDeviceIdList supportedIds;
    Callback callback;
    std::unique_ptr<IHotplugSource> source;
    // Start handshake: the thread listens, or says why it cannot.
    std::mutex startMutex;
    std::condition_variable startChanged;
    bool ready = false;
    bool failed = false;
    std::string failure;
    // Last: it ends before what its body uses.
    norvik::WorkerThread worker;
};

std::unique_ptr<UsbDetectionThread> startUsbDetection(UsbDetectionThread::Callback callback,
                                                      const SupportedDeviceIdList& supportedIds);

// The supported units present now, through the installation's hot-plug source.
std::vector<NorvikDeviceID> listPresentUsbDevices(const SupportedDeviceIdList& supportedIds);

} // namespace NVK
