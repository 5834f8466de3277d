#pragma once

// The hot-plug calls a simulated driver library exports beside the driver's
// call table. The simulated source looks them up by these names; the
// simulated driver defines them with these types.

namespace NVK::simulatedHotplug
{

extern "C"
{
    // A Windows-form device-interface path, and whether the unit arrived.
    using EventCallback = void (*)(void* context, const wchar_t* devicePath, int arrived);
    using PathCallback = void (*)(void* context, const wchar_t* devicePath);
    // Answers 0 when the listener cannot be added.
    using AddListenerFn = int (*)(EventCallback callback, void* context);
    using RemoveListenerFn = void (*)(void* context);
    using ListPathsFn = void (*)(PathCallback callback, void* context);
}

inline constexpr const char* addListenerName = "NORVIK_SIM_AddHotplugListener";
inline constexpr const char* removeListenerName = "NORVIK_SIM_RemoveHotplugListener";
inline constexpr const char* listPathsName = "NORVIK_SIM_ListDevicePaths";

} // namespace NVK::simulatedHotplug
