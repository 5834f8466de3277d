/*
 * Gives USB tests a simulated unit to plug in, an opened device object for it and a recorder for
 * the pauses a device takes. The usual path is a configuration from headphones(), plugged into the
 * simulated bus, then openDevice(), which builds the device on a backend of the shared handler.
 * Sleeping goes through the hook of a manual clock, so a test can count the pauses without sitting
 * through them.
 */
#pragma once

#include "SimulatedDriverTest.h"
#include "nvk/DriverSettings.h"
#include "usb/KalvostarDeviceBackendHandler.h"
#include "usb/KalvostarNorvikDevice.h"
#include "usb/KalvostarProductIds.h"

#include <gtest/gtest.h>

#include "clock/ManualClock.h"

#include <mutex>

namespace usbtest
{

// Records the pauses of a device and keeps them short.
struct PauseRecorder
{
    PauseRecorder()
    {
        // The hook keeps this, so the recorder must outlive whatever still sleeps on its clock.
        clock.setSleepHook(
            [this](std::chrono::nanoseconds d)
            {
                {
                    // The lock ends before the sleep below, so snapshot() does not wait for a
                    // pause to finish. A pause of 1500 ms is stored as 1500; fractions of a
                    // millisecond are cut off.
                    std::lock_guard lock(mutex);
                    pauses.push_back(
                        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
    }

    std::vector<int> snapshot()
    {
        std::lock_guard lock(mutex);
        return pauses;
    }

    norvik::testing::ManualClock clock;
    std::mutex mutex;
    std::vector<int> pauses;
};

class SimulatedUsbUnitTest : public norvik::sim::SimulatedDriverTest
{
protected:
    static norvik::sim::UnitConfig headphones(std::string serial = "HP0001", uint16_t product = 0x000E)
    {
        norvik::sim::UnitConfig c;
        c.vendorId = NVK::settings::makerVendorId();
        c.productId = product;
        c.serialNumber = std::move(serial);
        return c;
    }

    // An opened headphones device object for the unit.
    std::shared_ptr<norvik::kalvostar::KalvostarHeadphonesNorvikDevice>
    openDevice(const norvik::sim::SimulatedUnit& unit)
    {
        const auto& c = unit.config();
        auto device = std::make_shared<norvik::kalvostar::KalvostarHeadphonesNorvikDevice>(
            NVK::NorvikDeviceID{c.vendorId, c.productId, c.serialNumber}, norvik::kalvostar::productGroup1Ids,
            handler.createBackend());
        device->open(true);
        return device;
    }

    norvik::kalvostar::KalvostarDeviceBackendHandler handler{norvik::kalvostar::productGroups};
};

} // namespace usbtest
