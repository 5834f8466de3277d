/*
 * Opens a driver shared library, fills a table of function pointers from it and wraps both in an
 * object that owns the library. load turns each class id into a path through DriverRegistry and
 * passes it to loadLibrary, which checks the path, opens the library, resolves the entry points
 * and asks the driver about its API version. A failed step gives null, and a library that was
 * already open is closed again first. The destructor unloads the library, so pointers taken from
 * the table must not be called after the object is gone.
 */
#include "nvk/DriverApi.h"

#include "nvk/DriverRegistry.h"

#include <spdlog/spdlog.h>

#include <dlfcn.h>
#include <filesystem>
#include <utility>

namespace NVK
{

namespace
{

// The slot's own type decides the cast, so its declaration in the call table must match the
// library's function. The name "GetDfuStatus", for example, is looked up as
// TUSBAUDIO_GetDfuStatus.
template <typename Fn>
bool resolve(void* library, const char* name, Fn& slot)
{
    const std::string symbol = std::string("TUSBAUDIO_") + name;
    void* address = dlsym(library, symbol.c_str());
    if (address == nullptr)
    {
        spdlog::info("Driver entry point {} missing", symbol);
        return false;
    }
    slot = reinterpret_cast<Fn>(address);
    return true;
}

// The chain stops at the first missing entry point, so after a false result the later slots are
// not filled and the table must not be used.
bool resolveAll(void* lib, driver::CallTable& t)
{
    return resolve(lib, "EnumerateDevices", t.EnumerateDevices) && resolve(lib, "GetDeviceCount", t.GetDeviceCount) &&
           resolve(lib, "OpenDeviceByIndex", t.OpenDeviceByIndex) && resolve(lib, "CloseDevice", t.CloseDevice) &&
           resolve(lib, "GetDeviceProperties", t.GetDeviceProperties) &&
           resolve(lib, "GetDeviceUsbMode", t.GetDeviceUsbMode) &&
           resolve(lib, "GetUsbConfigDescriptor", t.GetUsbConfigDescriptor) &&
           resolve(lib, "GetCurrentSampleRate", t.GetCurrentSampleRate) &&
           resolve(lib, "SetSampleRate", t.SetSampleRate) &&
           resolve(lib, "GetASIOInstanceInfo", t.GetASIOInstanceInfo) &&
           resolve(lib, "SetASIOBufferPreferredSize", t.SetASIOBufferPreferredSize) &&
           resolve(lib, "ClassVendorRequestOut", t.ClassVendorRequestOut) &&
           resolve(lib, "AudioControlRequestGet", t.AudioControlRequestGet) &&
           resolve(lib, "AudioControlRequestSet", t.AudioControlRequestSet) &&
           resolve(lib, "LoadFirmwareImageFromBuffer", t.LoadFirmwareImageFromBuffer) &&
           resolve(lib, "StartDfuDownload", t.StartDfuDownload) && resolve(lib, "GetDfuStatus", t.GetDfuStatus) &&
           resolve(lib, "UnloadFirmwareImage", t.UnloadFirmwareImage) && resolve(lib, "EndDfuProc", t.EndDfuProc) &&
           resolve(lib, "CheckApiVersion", t.CheckApiVersion) && resolve(lib, "StatusCodeStringA", t.StatusCodeStringA);
}

} // namespace

DriverApi::DriverApi(void* library_, std::string path, const driver::CallTable& table_)
    : library(library_), libraryPath(std::move(path)), table(table_)
{
}

DriverApi::~DriverApi()
{
    if (library != nullptr)
        dlclose(library);
}

std::string DriverApi::statusText(driver::Status status) const
{
    // A missing function pointer and a null text both end as an empty string, because a
    // std::string must not be built from null.
    const char* text = table.StatusCodeStringA != nullptr ? table.StatusCodeStringA(status) : nullptr;
    return text != nullptr ? text : "";
}

std::unique_ptr<DriverApi> DriverApi::loadLibrary(const std::string& path)
{
    // Only an absolute path names one file: a relative one would depend on the
    // working folder, and dlopen searches the library path for a bare name.
    if (!std::filesystem::path(path).is_absolute())
    {
        spdlog::info("Driver library path {} is not absolute", path);
        return nullptr;
    }
    std::error_code ec;
    // With the error code argument a failed file query counts as "not a regular file" instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec))
    {
        spdlog::info("Driver library {} not found", path);
        return nullptr;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps the driver's symbols out of the lookup for other libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        spdlog::info("Driver library {} failed to load: {}", path, dlerror());
        return nullptr;
    }
    driver::CallTable table;
    // The order matters: CheckApiVersion is called through the table, so every slot has to be
    // resolved first.
    if (!resolveAll(library, table) || !table.CheckApiVersion(driver::requiredApiMajor, driver::requiredApiMinor))
    {
        spdlog::info("Driver library {} does not offer API {}.{}", path, driver::requiredApiMajor,
                     driver::requiredApiMinor);
        dlclose(library);
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<DriverApi>(new DriverApi(library, path, table));
}

std::unique_ptr<DriverApi> DriverApi::load(const std::vector<std::wstring>& classIds)
{
    for (const auto& classId : classIds)
    {
        const auto path = DriverRegistry::inprocServerPath(classId);
        if (!path)
            continue;
        if (auto api = loadLibrary(*path))
            return api;
    }
    return nullptr;
}

} // namespace NVK
