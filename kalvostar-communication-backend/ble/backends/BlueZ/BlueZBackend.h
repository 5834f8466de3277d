#pragma once

// The facade's backend over the Bluetooth daemon's D-Bus interface: adapters
// discover Bluetooth LE devices, peripherals connect and use the GATT
// characteristics the daemon exports. Each backend has its own bus connection,
// an event thread ("BlueZ events") that reads the bus and a callback thread
// ("BlueZ callbacks") on which every facade callback runs, so a callback may
// call back into the backend.

#include "SimpleBLE/Backend.h"

#include <chrono>
#include <memory>
#include <string>

namespace SimpleBLE::Backends
{

struct BlueZSettings
{
    // Empty: the system bus. Tests give the address of a bus of their own.
    std::string busAddress;
    // How long one method call may take before it counts as failed.
    std::chrono::milliseconds callTimeout{5000};
    // How long a connect may take, link and service discovery together.
    std::chrono::milliseconds connectTimeout{15000};
};

namespace bluez
{
class Bus;
}

class BlueZBackend : public BackendBase
{
public:
    // Never throws: without a bus the radio reads as off and there is no adapter.
    explicit BlueZBackend(BlueZSettings settings = {});
    // No callback runs once it returns; adapters and peripherals still held fail every call.
    ~BlueZBackend() override;
    BlueZBackend(const BlueZBackend&) = delete;
    BlueZBackend& operator=(const BlueZBackend&) = delete;

    // True when some adapter is powered.
    bool bluetooth_enabled() override;
    // One adapter object per adapter the daemon exports, kept for the backend's life.
    std::optional<std::vector<std::shared_ptr<AdapterBase>>> get_adapters() override;

    // Returns when every event the daemon sent so far has reached its callbacks.
    void flush();

private:
    const std::shared_ptr<bluez::Bus> bus;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::shared_ptr<AdapterBase>>> adapters;
};

// True when the daemon's name has an owner on the system bus; false when the
// bus cannot be reached or does not answer within `timeout`.
bool bluezOnSystemBus(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace SimpleBLE::Backends
