/*
 * Brings up a simulated transmitter and simulated headphones on a simulated USB bus, and puts the
 * headphones on a simulated radio as well when the simulated Bluetooth stack is chosen.
 * startIfWanted makes the decision; start then loads the driver library, points the driver
 * registry at it and plugs the units in, so it must run before the driver loader looks the driver
 * up. The destructor puts the earlier Bluetooth backend back and resets the bus.
 */
#include "views/main/simulated/SimulatedUnitsSetup.h"

#include "Simulated/SimulatedBackend.h"
#include "files/KnownDevicesStore.h"
#include "files/LogFileWriter.h"
#include "norvik/ProgramFolder.h"
#include "nvk/DriverRegistry.h"
#include "nvk/DriverSettings.h"
#include "sim/BleRadio.h"
#include "sim/MakerGatt.h"
#include "sim/SimulatedUsbBus.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>

namespace norvik::sim
{

namespace
{
SimulatedUsbBus* loadBus(const std::string& path)
{
    // The library the driver loader opens later: dlopen hands back the one instance.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Null means that the library could not be loaded or, below, that it lacks the export; start
    // treats both as "no simulated units". The handle is not closed, so the bus pointer stays
    // usable.
    if (library == nullptr)
        return nullptr;
    using BusFn = SimulatedUsbBus* (*)();
    auto fn = reinterpret_cast<BusFn>(dlsym(library, "NORVIK_SIM_UsbBus"));
    return fn != nullptr ? fn() : nullptr;
}

UnitConfig unitConfig(DeviceKind kind, const std::string& serial)
{
    UnitConfig config;
    config.kind = kind;
    // Taken from the driver settings and not written out here, so the two cannot drift apart.
    config.vendorId = NVK::settings::makerVendorId();
    config.productId = kind == DeviceKind::Headphones ? 0x000E : 0x0010;
    config.productName = kind == DeviceKind::Headphones ? "NVH" : "NV TX";
    config.serialNumber = serial;
    config.firmwareApi = {1, 1, 11};
    return config;
}
} // namespace

std::string SimulatedUnitsSetup::driverPath() { return norvik::programLibraryPath(NORVIK_SIM_DRIVER_FILE); }

bool SimulatedUnitsSetup::wanted()
{
    // A non-empty variable decides alone: "1" turns the units on, and any other text, such as "0"
    // or "yes", turns them off. Unset or empty falls through to the registry test.
    if (const char* flag = std::getenv("NORVIK_SIMULATED_UNITS"); flag != nullptr && *flag != '\0')
        return std::strcmp(flag, "1") == 0;
    // With no choice made, the units are used only when no driver is registered for the class id.
    return !NVK::DriverRegistry::inprocServerPath(NVK::settings::driverClassId()).has_value();
}

std::unique_ptr<SimulatedUnitsSetup> SimulatedUnitsSetup::start(bool simulatedRadio)
{
    auto* bus = loadBus(driverPath());
    // Returns before the environment or the bus has been touched.
    if (bus == nullptr)
        return nullptr;
    // The driver loader finds the simulated driver through the registry's override.
    const auto wideClassId = NVK::settings::driverClassId();
    // Copies character by character, which keeps the text intact only for ASCII.
    const std::string classId(wideClassId.begin(), wideClassId.end());
    ::setenv("NORVIK_DRIVER_REGISTRY", (classId + "=" + driverPath()).c_str(), 1);

    std::unique_ptr<SimulatedUnitsSetup> setup(new SimulatedUnitsSetup());
    setup->usbBus = bus;
    // The bus is one shared instance that may carry state from an earlier setup, so it is reset
    // before the units are plugged in.
    bus->reset();
    setup->transmitter = std::make_shared<SimulatedUnit>(unitConfig(DeviceKind::Transmitter, "SIM-TX-0001"));
    setup->headphones = std::make_shared<SimulatedUnit>(unitConfig(DeviceKind::Headphones, "SIM-NVH-0001"));
    bus->plugUnit(setup->transmitter);
    bus->plugUnit(setup->headphones);

    // Without the radio bleRadio stays null, which tells markHeadphonesForAutoConnect and the
    // destructor to leave Bluetooth alone.
    if (!simulatedRadio)
        return setup;
    setup->bleRadio = std::make_shared<BleRadio>(makerGattLayout(), std::chrono::milliseconds(500));
    setup->headphonesOnAir = setup->bleRadio->bringInRange(setup->headphones);
    // Keeps the backend that was active before, for the destructor to restore.
    setup->previousStack =
        SimpleBLE::Backends::replace(std::make_shared<SimpleBLE::Backends::SimulatedBackend>(setup->bleRadio));
    return setup;
}

std::unique_ptr<SimulatedUnitsSetup> SimulatedUnitsSetup::startIfWanted()
{
    const bool onSimulatedStack = SimpleBLE::Backends::chosen_stack() == "simulated";
    // Null both when the units are not wanted and when the library failed to load. On the BlueZ
    // stack a setup may still exist, with USB units only.
    auto setup = wanted() ? start(onSimulatedStack) : nullptr;
    juce::String stack = "BlueZ over the system bus";
    if (onSimulatedStack)
        stack = setup != nullptr ? "simulated radio" : "simulated, with no simulated units (Bluetooth off)";
    if (auto* logger = LogFileWriter::getInstance())
        logger->writeLine("Bluetooth LE backend: " + stack);
    return setup;
}

void SimulatedUnitsSetup::markHeadphonesForAutoConnect() const
{
    if (bleRadio == nullptr)
        return;
    KnownDevicesStore store(getKnownDevicesFilePath());
    store.load();
    // If a stored device is already marked for auto-connect, that choice stands and nothing is
    // written.
    for (const auto& [id, record] : store.getDevices())
        if (record.auto_connect)
            return;
    KnownDeviceRecord record;
    record.name = "NORVIK NVH data";
    record.win_bt_mac_addr = juce::String(headphones->value("mac_ble_adv").value_or(""));
    record.serial = juce::String(headphones->config().serialNumber);
    record.device_type = 0;
    store.updateDevice(record);
    // Follows updateDevice so that the address already names a stored record.
    store.setAutoConnect(record.win_bt_mac_addr.toStdString(), true);
}

SimulatedUnitsSetup::~SimulatedUnitsSetup()
{
    // The earlier backend goes back in before the radio is released, so Bluetooth calls stop going
    // to the simulated one first.
    if (bleRadio != nullptr)
        SimpleBLE::Backends::replace(std::static_pointer_cast<SimpleBLE::Backends::BackendBase>(previousStack));
    headphonesOnAir.reset();
    bleRadio.reset();
    // The bus belongs to the driver library, so it is reset and not deleted.
    if (usbBus != nullptr)
        usbBus->reset();
}

} // namespace norvik::sim
