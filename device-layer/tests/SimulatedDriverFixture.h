#pragma once

#include "SimulatedDriverTest.h"
#include "nvk/DriverSettings.h"
#include "nvk/NorvikDevice.h"
#include "nvk/NorvikDeviceThesyconWinBackend.h"

#include "clock/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace nvktest
{

// A back end over the simulated driver that also answers the message API
// version, as the product family's back end does.
class VersionedBackend : public NVK::NorvikDeviceThesyconWinBackend
{
public:
    using NorvikDeviceThesyconWinBackend::NorvikDeviceThesyconWinBackend;
    int getMessageApiVersion(uint32_t& version) override
    {
        version = 0;
        return 0;
    }
};

// The family handler of the tests: units are enumerated through the driver and
// listed as present from the bus, as the product family's handler does.
class SimulatedHandler : public NVK::NorvikDeviceBackendHandler
{
public:
    std::list<std::shared_ptr<NVK::NorvikDevice>> enumerateDevices(const NVK::SupportedDeviceIdList& supported) override
    {
        std::list<std::shared_ptr<NVK::NorvikDevice>> devices;
        for (const auto& id : createBackend()->enumerate(supported))
            devices.push_back(std::make_shared<NVK::NorvikDevice>(id, supported, createBackend()));
        return devices;
    }
    std::list<NVK::NorvikDeviceID> listPresentDevices(const NVK::SupportedDeviceIdList& supported) override
    {
        const auto ids = createBackend()->listDevicePaths(supported);
        return {ids.begin(), ids.end()};
    }
    std::unique_ptr<NVK::INorvikDeviceBackend> createBackend() override
    {
        return std::make_unique<VersionedBackend>(*this);
    }
    std::unique_ptr<NVK::INorvikBackendHandler> clone() const override { return std::make_unique<SimulatedHandler>(); }
    std::vector<std::wstring> getDriverClsids() const override { return {NVK::settings::driverClassId()}; }
};

// A clock that moves only when the code under test sleeps.
struct FakeClock
{
    norvik::testing::ManualClock clock;

    NVK::NorvikDeviceThesyconWinBackend::Timing timing()
    {
        NVK::NorvikDeviceThesyconWinBackend::Timing t;
        t.clock = &clock;
        return t;
    }
    std::vector<std::chrono::nanoseconds> sleeps() const { return clock.sleeps(); }
};

class SimulatedDriverTest : public norvik::sim::SimulatedDriverTest
{
protected:
    static NVK::NorvikDeviceID idOf(const norvik::sim::SimulatedUnit& unit)
    {
        const auto& c = unit.config();
        return {c.vendorId, c.productId, c.serialNumber};
    }

    static norvik::sim::UnitConfig unitConfig(uint16_t product, std::string serial)
    {
        norvik::sim::UnitConfig c;
        c.productId = product;
        c.serialNumber = std::move(serial);
        return c;
    }

    SimulatedHandler handler;
};

using norvik::sim::expectErrorText;

} // namespace nvktest
