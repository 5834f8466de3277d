#pragma once

#include "nvk/UsbAudioDriverApi.h"

#include <memory>
#include <string>
#include <vector>

namespace NVK
{

// The loaded driver library and its resolved entry points.
class DriverApi
{
public:
    // Tries the class ids in order: registry path, load, every entry point by
    // name, API version 5.7. The first that passes wins; none gives null.
    static std::unique_ptr<DriverApi> load(const std::vector<std::wstring>& classIds);

    // Loads one absolute library path; null (and a log line) when it does not pass.
    static std::unique_ptr<DriverApi> loadLibrary(const std::string& path);

    ~DriverApi();
    DriverApi(const DriverApi&) = delete;
    DriverApi& operator=(const DriverApi&) = delete;

    const driver::CallTable& calls() const { return table; }
    const std::string& path() const { return libraryPath; }
    void* nativeHandle() const { return library; }

    // The driver's text for a status, never null.
    std::string statusText(driver::Status status) const;

private:
    DriverApi(void* library, std::string path, const driver::CallTable& table);

    void* library = nullptr;
    std::string libraryPath;
    driver::CallTable table;
};

} // namespace NVK
