#pragma once

// Simulated units for running the program without hardware: a transmitter on
// the simulated USB driver's bus and a headphones unit both on that bus and in
// range of the simulated Bluetooth radio (unless the program runs on the
// Bluetooth daemon's stack). Call before the main view is made
// (its device manager looks for the driver and the radio when it starts);
// keep the result until the main view is gone.

#include "sim/SimulatedUnit.h"

#include <memory>
#include <string>

namespace norvik::sim
{
class BleRadio;
class BleUnit;
class SimulatedUsbBus;

class SimulatedUnitsSetup
{
public:
    ~SimulatedUnitsSetup();
    SimulatedUnitsSetup(const SimulatedUnitsSetup&) = delete;
    SimulatedUnitsSetup& operator=(const SimulatedUnitsSetup&) = delete;

    std::shared_ptr<SimulatedUnit> transmitter;
    std::shared_ptr<SimulatedUnit> headphones;

    SimulatedUsbBus& bus() { return *usbBus; }
    // Only when the simulated radio was put in place.
    BleRadio& radio() { return *bleRadio; }

    // The built simulated driver library.
    static std::string driverPath();

    // True when NORVIK_SIMULATED_UNITS is "1", or when it is unset and no USB
    // driver is registered for the driver's class id.
    static bool wanted();
    // Registers the simulated driver and plugs the units; with `simulatedRadio`
    // brings the headphones in range and puts the simulated Bluetooth stack in
    // place. Null when the driver library cannot be loaded.
    static std::unique_ptr<SimulatedUnitsSetup> start(bool simulatedRadio = true);
    // start() when wanted(), else null; the simulated radio only when the
    // simulated Bluetooth stack is the one chosen. Logs which stack runs.
    static std::unique_ptr<SimulatedUnitsSetup> startIfWanted();

    // Records the simulated headphones in KnownDevices.json as the unit to
    // connect automatically, unless some unit is marked so already: a first
    // run then connects them by itself as a later run would. Nothing without
    // the simulated radio: the address would name no unit in the air.
    void markHeadphonesForAutoConnect() const;

private:
    SimulatedUnitsSetup() = default;

    SimulatedUsbBus* usbBus = nullptr;
    std::shared_ptr<BleRadio> bleRadio;
    std::shared_ptr<BleUnit> headphonesOnAir;
    std::shared_ptr<void> previousStack;
};

} // namespace norvik::sim
