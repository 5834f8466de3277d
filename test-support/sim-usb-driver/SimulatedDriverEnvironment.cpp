/*
 * Points the driver registry at a simulated library through environment variables, and reaches the
 * bus inside that library. A driver has to be registered before the code that reads the registry
 * looks for it; bus() works without registration because it opens the library by path.
 */
#include "SimulatedDriverEnvironment.h"

#include "nvk/DriverSettings.h"

#include <dlfcn.h>
#include <stdexcept>
#include <stdlib.h>

namespace norvik::sim
{

std::string SimulatedDriverEnvironment::driverPath() { return NORVIK_SIM_DRIVER_PATH; }

std::string SimulatedDriverEnvironment::driverWithoutEntryPointPath() { return NORVIK_SIM_DRIVER_MISSING_ENTRY_PATH; }

std::string SimulatedDriverEnvironment::driverWithOldApiPath() { return NORVIK_SIM_DRIVER_OLD_API_PATH; }

void SimulatedDriverEnvironment::registerLibrary(const std::wstring& classId, const std::string& path)
{
    // Each wide character is cut to one char, which suits ASCII class ids. The entry reads
    // classId=path and replaces an earlier one.
    const std::string narrow(classId.begin(), classId.end());
    ::setenv("NORVIK_DRIVER_REGISTRY", (narrow + "=" + path).c_str(), 1);
    // Keep a developer's own registry file out of the tests.
    ::setenv("NORVIK_DRIVER_REGISTRY_FILE", "/nonexistent/norvik-driver-registry", 1);
}

void SimulatedDriverEnvironment::registerDriver() { registerLibrary(NVK::settings::driverClassId(), driverPath()); }

void SimulatedDriverEnvironment::clearRegistry()
{
    ::unsetenv("NORVIK_DRIVER_REGISTRY");
    ::setenv("NORVIK_DRIVER_REGISTRY_FILE", "/nonexistent/norvik-driver-registry", 1);
}

SimulatedUsbBus& SimulatedDriverEnvironment::bus()
{
    // The same library the loader opens: dlopen hands back the one instance.
    void* library = dlopen(driverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error(std::string("simulated driver not loadable: ") + dlerror());
    using BusFn = SimulatedUsbBus* (*)();
    auto fn = reinterpret_cast<BusFn>(dlsym(library, "NORVIK_SIM_UsbBus"));
    if (fn == nullptr)
        throw std::runtime_error("simulated driver has no bus");
    // The handle is not closed, so the library stays loaded for the returned reference.
    return *fn();
}

} // namespace norvik::sim
