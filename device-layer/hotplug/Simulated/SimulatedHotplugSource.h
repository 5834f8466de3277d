#pragma once

#include "hotplug/HotplugSource.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace NVK
{

// Hot-plug of the simulated units, taken from the loaded driver library when
// it is the simulated one (it then exports the NORVIK_SIM_ hot-plug calls).
class SimulatedHotplugSource : public IHotplugSource
{
public:
    SimulatedHotplugSource() = default;
    ~SimulatedHotplugSource() override;

    static bool driverOffersSimulation();

    void start() override;
    std::optional<HotplugEvent> wait(std::chrono::milliseconds timeout) override;
    void wake() override;
    std::vector<std::wstring> listPresentPaths() override;

private:
    static void onEvent(void* context, const wchar_t* path, int arrived);

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<HotplugEvent> events;
    bool woken = false;
    bool listening = false;
};

} // namespace NVK
