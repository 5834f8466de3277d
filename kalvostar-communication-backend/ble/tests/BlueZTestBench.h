#pragma once

// The daemon's backend as the facade's stack for one test: a private bus, the
// stand-in daemon on it over a simulated radio, and the backend talking to it.

#include "BleTestBench.h"

#include "BlueZ/BlueZBackend.h"
#include "bluez-standin/BlueZStandIn.h"
#include "bluez-standin/PrivateBus.h"

namespace bletest
{

using norvik::testing::BlueZStandIn;
using SimpleBLE::Backends::BlueZBackend;
using SimpleBLE::Backends::BlueZSettings;

class BlueZStack
{
public:
    explicit BlueZStack(BlueZSettings settings = {})
        : radio(std::make_shared<BleRadio>(norvik::sim::makerGattLayout(), 0ms)),
          standIn(std::make_unique<BlueZStandIn>(bus.address(), radio)),
          backend(std::make_shared<BlueZBackend>(withBus(std::move(settings)))),
          previous(SimpleBLE::Backends::replace(backend))
    {
    }
    ~BlueZStack() { SimpleBLE::Backends::replace(previous); }

    std::shared_ptr<SimulatedUnit> unit(const std::string& serial)
    {
        UnitConfig config;
        config.serialNumber = serial;
        return std::make_shared<SimulatedUnit>(config);
    }

    // Returns when everything the radio and the stand-in did so far has reached the facade's callbacks.
    void settle()
    {
        standIn->flush();
        backend->flush();
    }

    norvik::testing::PrivateBus bus;
    std::shared_ptr<BleRadio> radio;
    std::unique_ptr<BlueZStandIn> standIn;
    std::shared_ptr<BlueZBackend> backend;

private:
    BlueZSettings withBus(BlueZSettings settings) const
    {
        settings.busAddress = bus.address();
        return settings;
    }

    std::shared_ptr<SimpleBLE::Backends::BackendBase> previous;
};

} // namespace bletest
