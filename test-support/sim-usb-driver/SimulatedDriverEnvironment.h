#pragma once

#include "sim/SimulatedUsbBus.h"

#include <string>

namespace norvik::sim
{

// Test support: the built simulated driver libraries and their bus.
struct SimulatedDriverEnvironment
{
    static std::string driverPath();
    static std::string driverWithoutEntryPointPath();
    static std::string driverWithOldApiPath();

    // Registers the simulated driver (or the given library) for the driver
    // class id, through the registry's environment override.
    static void registerDriver();
    static void registerLibrary(const std::wstring& classId, const std::string& path);
    static void clearRegistry();

    // The bus of the simulated driver library that the program loads.
    static SimulatedUsbBus& bus();
};

} // namespace norvik::sim
