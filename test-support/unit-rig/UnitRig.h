/*
 * Joins a simulated unit, its USB transport, a device and the middleware, so that tests can watch
 * what the middleware writes to the unit. A test takes mark() before it acts and hands that number
 * to writesSince() afterwards to get only the newer writes of one name.
 */
#pragma once

#include "connection-testing/ConnectionTestSupport.h"
#include "views/connection/CommunicationMiddleware.h"

#include <gtest/gtest.h>

namespace main_events_testing
{

using namespace connection_testing;
using norvik::kalvostar::ReturnValue;
using norvik::sim::DeviceKind;

// One unit connected over USB, attached to a middleware whose thread runs pass after pass.
struct UnitRig
{
    explicit UnitRig(DeviceKind kind)
        : unit(makeUnit(kind)), transport(std::make_shared<SimTransport>(SimTransport::Half::Usb, unit)),
          device(std::make_shared<KalvostarDevice>(transport))
    {
        EXPECT_EQ(device->connect(), ReturnValue::Ok);
        middleware = std::make_unique<CommunicationMiddleware>(kind == DeviceKind::Headphones ? 0 : 2, 20,
                                                               norvik::systemClock(), pacer);
        // Set before setDevice(), so a handler is there for the first changes the device brings.
        middleware->onParameterChanged = [](int, CommunicationMiddleware::ParamValue) { return false; };
        middleware->setDevice(device, false);
    }

    // The middleware goes first, while the device it uses still exists.
    ~UnitRig() { middleware.reset(); }

    std::size_t mark() const { return unit->receivedSets().size(); }

    std::vector<std::string> writesSince(std::size_t from, const std::string& name) const
    {
        std::vector<std::string> values;
        const auto sets = unit->receivedSets();
        // With from at 3 and 5 sets received, sets 3 and 4 are looked at.
        for (std::size_t i = from; i < sets.size(); ++i)
            if (sets[i].name == name)
                values.push_back(sets[i].value);
        return values;
    }

    TestPacer pacer{false};
    std::shared_ptr<norvik::sim::SimulatedUnit> unit;
    std::shared_ptr<SimTransport> transport;
    std::shared_ptr<KalvostarDevice> device;
    std::unique_ptr<CommunicationMiddleware> middleware;
};

} // namespace main_events_testing
