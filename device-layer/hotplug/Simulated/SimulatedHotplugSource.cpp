/*
 * Feeds hot-plug events from the driver library's exported calls into a queue that wait() empties.
 * Each exported call is looked up by name when it is needed. The driver's callback and wake() both
 * signal one condition variable, and the mutex guards the queue and the wake flag.
 */
#include "hotplug/Simulated/SimulatedHotplugSource.h"

#include "hotplug/Simulated/SimulatedHotplugApi.h"
#include "nvk/DriverApiHolder.h"
#include "nvk/DriverSettings.h"

#include <dlfcn.h>
#include <stdexcept>

namespace NVK
{

namespace
{

using namespace simulatedHotplug;

// Null covers both a failed driver acquisition and a library without this symbol, so callers need
// only one check.
template <typename Fn>
Fn simulationEntry(const char* name)
{
    try
    {
        auto& holder = DriverApiHolder::acquire({settings::driverClassId()});
        return reinterpret_cast<Fn>(dlsym(holder.driverApi().nativeHandle(), name));
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

} // namespace

SimulatedHotplugSource::~SimulatedHotplugSource()
{
    // The driver holds this object's address as its listener context, so it must be withdrawn
    // before the members go.
    if (listening)
        if (auto remove = simulationEntry<RemoveListenerFn>(removeListenerName))
            remove(this);
}

bool SimulatedHotplugSource::driverOffersSimulation()
{
    return simulationEntry<AddListenerFn>(addListenerName) != nullptr;
}

void SimulatedHotplugSource::start()
{
    auto add = simulationEntry<AddListenerFn>(addListenerName);
    if (add == nullptr || add(&SimulatedHotplugSource::onEvent, this) == 0)
        throw std::runtime_error("the loaded USB driver offers no simulated hot-plug");
    listening = true;
}

void SimulatedHotplugSource::onEvent(void* context, const wchar_t* path, int arrived)
{
    auto* self = static_cast<SimulatedHotplugSource*>(context);
    {
        std::lock_guard lock(self->mutex);
        // The path is copied into the event, so the driver's pointer need only last for this call.
        self->events.push_back({path, arrived != 0});
    }
    self->changed.notify_all();
}

std::optional<HotplugEvent> SimulatedHotplugSource::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    // The flag outlives the signal: a wake() made before this wait still ends it at once.
    changed.wait_for(lock, timeout, [this] { return !events.empty() || woken; });
    woken = false;
    if (events.empty())
        return std::nullopt;
    auto event = std::move(events.front());
    events.pop_front();
    return event;
}

void SimulatedHotplugSource::wake()
{
    {
        std::lock_guard lock(mutex);
        woken = true;
    }
    changed.notify_all();
}

std::vector<std::wstring> SimulatedHotplugSource::listPresentPaths()
{
    std::vector<std::wstring> paths;
    // A captureless lambda fits the C callback type, so the vector travels through the context
    // pointer.
    if (auto list = simulationEntry<ListPathsFn>(listPathsName))
        list([](void* context, const wchar_t* path)
             { static_cast<std::vector<std::wstring>*>(context)->push_back(path); },
             &paths);
    return paths;
}

} // namespace NVK
