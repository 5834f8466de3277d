#pragma once

// Test support for the USB half and the USB detector: units on the simulated
// driver's bus, device objects over them, and recorders for what the worker
// and the detector report.

#include "SimulatedDriverTest.h"
#include "clock/ManualClock.h"
#include "devices/usb/KalvostarUSBDevice.h"
#include "interfaces/IDeviceDetector.h"
#include "nvk/DriverSettings.h"
#include "usb/KalvostarDeviceBackendHandler.h"
#include "usb/KalvostarNorvikDevice.h"
#include "usb/KalvostarProductIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace usbdevtest
{

namespace kv = norvik::kalvostar;
namespace sim = norvik::sim;

// Polls until the condition holds or 10 s have passed (only a hang takes that long).
inline bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline sim::UnitConfig unitConfig(std::string serial, uint16_t product = 0x000E,
                                  sim::DeviceKind kind = sim::DeviceKind::Headphones)
{
    sim::UnitConfig c;
    c.kind = kind;
    c.vendorId = NVK::settings::makerVendorId();
    c.productId = product;
    c.serialNumber = std::move(serial);
    c.productName = kind == sim::DeviceKind::Headphones ? "NVH" : "NV TX";
    c.firmwareApi = {1, 1, 11};
    return c;
}

// Counts the pauses of a device object's worker (and of its busy retries),
// keeping them short. A pause on the thread named in holdThread lasts until
// release is set, so that thread keeps the transport's lock meanwhile.
struct PauseCounter
{
    std::atomic<int> pauses{0};
    std::atomic<std::thread::id> holdThread{};
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    norvik::testing::ManualClock clock;

    void attachTo(kv::KalvostarNorvikDevice& device)
    {
        device.setClock(clock);
        clock.setSleepHook(
            [this](std::chrono::nanoseconds)
            {
                ++pauses;
                if (std::this_thread::get_id() == holdThread.load())
                {
                    holding = true;
                    while (!release.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            });
    }

    // Waits until the worker has paused again: it is past its start-up drain.
    bool waitForMore()
    {
        const int before = pauses.load();
        return eventually([&] { return pauses.load() > before + 1; });
    }

    // True when no pause happens for a while: the worker has ended.
    bool staysStill()
    {
        const int before = pauses.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return pauses.load() == before;
    }
};

// Where a transport hands the unit's notifications.
class NotificationRecorder : public kv::IKalvostarDevice::INotificationsListenerInternal
{
public:
    ~NotificationRecorder() override { masterReference.clear(); }

    void notificationReceived(kv::IKalvostarDevice*, const uint8_t* data, std::size_t size) override
    {
        {
            const std::lock_guard lock(mutex);
            payloads.emplace_back(reinterpret_cast<const char*>(data), size);
        }
        if (throwNext.exchange(false))
            throw std::runtime_error("listener failed");
    }

    std::vector<std::string> received() const
    {
        const std::lock_guard lock(mutex);
        return payloads;
    }

    bool waitForCount(std::size_t count)
    {
        return eventually([&] { return received().size() >= count; });
    }

    std::atomic<bool> throwNext{false};

private:
    mutable std::mutex mutex;
    std::vector<std::string> payloads;
};

// What a detector tells its listener, as texts: "found <address>", "lost
// <address>", "updated <address>", "hotplug".
class DetectorRecorder : public kv::IDeviceDetectorListener
{
public:
    void deviceFound(std::shared_ptr<kv::IKalvostarDevice> transport) override
    {
        record("found", transport);
        if (throwOnFound.exchange(false))
            throw std::runtime_error("listener failed");
    }
    void deviceLost(std::shared_ptr<kv::IKalvostarDevice> transport) override
    {
        if (onLost)
            onLost(transport);
        record("lost", transport);
    }
    void deviceUpdated(std::shared_ptr<kv::IKalvostarDevice> transport) override { record("updated", transport); }
    void hotplugEvent() override
    {
        const std::lock_guard lock(mutex);
        events.push_back("hotplug");
    }

    std::vector<std::string> snapshot() const
    {
        const std::lock_guard lock(mutex);
        return events;
    }

    void clear()
    {
        const std::lock_guard lock(mutex);
        events.clear();
        transports.clear();
    }

    bool waitFor(const std::string& event)
    {
        return eventually(
            [&]
            {
                const auto now = snapshot();
                return std::find(now.begin(), now.end(), event) != now.end();
            });
    }

    bool waitForCount(std::size_t count)
    {
        return eventually([&] { return snapshot().size() >= count; });
    }

    // The transport of the last report with this event text.
    std::shared_ptr<kv::KalvostarUSBDevice> transportOf(const std::string& event) const
    {
        const std::lock_guard lock(mutex);
        for (std::size_t i = events.size(); i-- > 0;)
            if (events[i] == event)
                return std::dynamic_pointer_cast<kv::KalvostarUSBDevice>(transports[i]);
        return nullptr;
    }

    std::atomic<bool> throwOnFound{false};
    std::function<void(const std::shared_ptr<kv::IKalvostarDevice>&)> onLost;

private:
    void record(const char* what, const std::shared_ptr<kv::IKalvostarDevice>& transport)
    {
        const std::lock_guard lock(mutex);
        events.push_back(std::string(what) + " " + transport->getBleAddress());
        transports.resize(events.size());
        transports.back() = transport;
    }

    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<kv::IKalvostarDevice>> transports;
};

class UsbBenchTest : public sim::SimulatedDriverTest
{
protected:
    // An opened device object of the unit's product group class.
    std::shared_ptr<kv::KalvostarNorvikDevice> openDevice(const sim::SimulatedUnit& unit)
    {
        const auto& c = unit.config();
        const NVK::NorvikDeviceID id{c.vendorId, c.productId, c.serialNumber};
        auto device =
            std::make_shared<kv::KalvostarHeadphonesNorvikDevice>(id, kv::productGroup1Ids, handler.createBackend());
        device->open(true);
        return device;
    }

    static std::string addressOf(const sim::SimulatedUnit& unit) { return unit.value("mac_ble_adv").value_or(""); }

    kv::KalvostarDeviceBackendHandler handler{kv::productGroups};
};

} // namespace usbdevtest
