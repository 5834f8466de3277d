/*
 * Picks the hot-plug source once per call, from the environment first and from the loaded driver
 * second.
 */
#include "hotplug/HotplugSource.h"

#include "hotplug/Simulated/SimulatedHotplugSource.h"
#include "hotplug/Udev/UdevHotplugSource.h"

#include <cstdlib>
#include <string_view>

namespace NVK
{

std::unique_ptr<IHotplugSource> createHotplugSource()
{
    const char* chosen = std::getenv("NORVIK_HOTPLUG_SOURCE");
    // A null pointer must not reach string_view, so an unset variable becomes empty text.
    const std::string_view choice = chosen != nullptr ? chosen : "";
    if (choice == "simulated")
        return std::make_unique<SimulatedHotplugSource>();
    if (choice == "udev")
        return std::make_unique<UdevHotplugSource>();
    // An unknown value, such as "Udev" with a capital, lands here just like an unset one.
    if (SimulatedHotplugSource::driverOffersSimulation())
        return std::make_unique<SimulatedHotplugSource>();
    return std::make_unique<UdevHotplugSource>();
}

} // namespace NVK
