#pragma once

// The facade's backend over the simulated radio: adapters scan its air,
// peripherals link to its units. Callbacks run on the radio's threads.

#include "SimpleBLE/Backend.h"

#include "sim/BleRadio.h"

#include <memory>

namespace SimpleBLE::Backends
{

class SimulatedBackend : public BackendBase
{
public:
    explicit SimulatedBackend(std::shared_ptr<norvik::sim::BleRadio> radio);
    ~SimulatedBackend() override;

    bool bluetooth_enabled() override;
    // One adapter object per adapter of the radio, kept for the backend's life.
    std::optional<std::vector<std::shared_ptr<AdapterBase>>> get_adapters() override;

    norvik::sim::BleRadio& radio() const { return *air; }

private:
    const std::shared_ptr<norvik::sim::BleRadio> air;
    std::mutex mutex;
    std::vector<std::shared_ptr<AdapterBase>> adapters;
};

} // namespace SimpleBLE::Backends
