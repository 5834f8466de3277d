#pragma once

// Our stand-in for the system registry's class-id entries: maps a driver
// class id to the shared library that implements it, by absolute path (the
// loader skips any other).
//
// Sources, first match wins:
//   NORVIK_DRIVER_REGISTRY       "{clsid}=/path/lib.so" entries separated by ';'
//   the registry file            one "{clsid}=/path/lib.so" per line; '#' starts a comment;
//                                NORVIK_DRIVER_REGISTRY_FILE names it, else
//                                <user application data>/NORVIK/DriverRegistry.txt

#include <optional>
#include <string>

namespace NVK
{

class DriverRegistry
{
public:
    // Longest path the registry value may hold.
    static constexpr size_t maxPathLength = 259;

    // The library path registered for the class id (compared ignoring case),
    // or empty when none is registered or the value is too long.
    static std::optional<std::string> inprocServerPath(const std::wstring& classId);

    static std::string defaultRegistryFile();
};

} // namespace NVK
