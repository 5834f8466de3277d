#pragma once

// Where USB arrivals and removals and the list of present USB devices come
// from. Every source hands on Windows-form device-interface paths, so the
// path parser is the same for all of them.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NVK
{

struct HotplugEvent
{
    std::wstring devicePath;
    bool arrived = false;
};

class IHotplugSource
{
public:
    virtual ~IHotplugSource() = default;

    // Begins listening; throws std::runtime_error when it cannot.
    virtual void start() = 0;
    // The next event, or none when the time ran out or wake() was called.
    virtual std::optional<HotplugEvent> wait(std::chrono::milliseconds timeout) = 0;
    // Ends a wait at once; may be called from any thread.
    virtual void wake() = 0;
    // Paths of the USB devices present now; empty when they cannot be listed.
    virtual std::vector<std::wstring> listPresentPaths() = 0;
};

// The source of this installation: NORVIK_HOTPLUG_SOURCE ("simulated" or
// "udev") decides; without it the simulated source follows a loaded
// simulated driver, and udev serves everything else.
std::unique_ptr<IHotplugSource> createHotplugSource();

} // namespace NVK
