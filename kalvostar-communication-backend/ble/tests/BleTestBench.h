#pragma once

// A simulated radio as the facade's stack for one test, a BLE detector on a
// manual clock, and recorders for what the detector and the devices report.

#include "ble/BLEDetector.h"
#include "ble/KalvostarBLEDevice.h"

#include "Simulated/SimulatedBackend.h"
#include "sim/BleRadio.h"
#include "sim/MakerGatt.h"

#include "clock/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace bletest
{

using namespace std::chrono_literals;
using norvik::kalvostar::BLEDetector;
using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::KalvostarBLEDevice;
using norvik::kalvostar::ReturnValue;
using norvik::sim::BleFace;
using norvik::sim::BleRadio;
using norvik::sim::BleUnit;
using norvik::sim::SimulatedUnit;
using norvik::sim::UnitConfig;

// Long enough for a callback thread under ThreadSanitizer on a busy machine.
inline constexpr auto patience = 10s;

// Installs a simulated stack for the test's life; advertisements only on advertiseNow.
class SimulatedStack
{
public:
    SimulatedStack()
        : radio(std::make_shared<BleRadio>(norvik::sim::makerGattLayout(), 0ms)),
          previous(SimpleBLE::Backends::replace(std::make_shared<SimpleBLE::Backends::SimulatedBackend>(radio)))
    {
    }
    ~SimulatedStack() { SimpleBLE::Backends::replace(previous); }

    // Returns when every link event and notification so far was delivered.
    void settle() { radio->flush(); }

    std::shared_ptr<SimulatedUnit> unit(const std::string& serial)
    {
        UnitConfig config;
        config.serialNumber = serial;
        return std::make_shared<SimulatedUnit>(config);
    }

    std::shared_ptr<BleRadio> radio;

private:
    std::shared_ptr<SimpleBLE::Backends::BackendBase> previous;
};

// What a detector told its listener, in order; with `throwing` set each
// report is recorded and then answered with an exception.
class DetectorEvents : public norvik::kalvostar::IDeviceDetectorListener
{
public:
    enum class Kind
    {
        Found,
        Lost,
        Updated
    };
    struct Event
    {
        Kind kind;
        std::shared_ptr<KalvostarBLEDevice> device;
    };

    void deviceFound(std::shared_ptr<IKalvostarDevice> d) override { add(Kind::Found, d); }
    void deviceLost(std::shared_ptr<IKalvostarDevice> d) override { add(Kind::Lost, d); }
    void deviceUpdated(std::shared_ptr<IKalvostarDevice> d) override { add(Kind::Updated, d); }
    void hotplugEvent() override { ADD_FAILURE() << "a BLE detector reports no hot-plug"; }

    std::vector<Event> events() const
    {
        const std::lock_guard lock(mutex);
        return list;
    }

    std::vector<std::shared_ptr<KalvostarBLEDevice>> of(Kind kind) const
    {
        std::vector<std::shared_ptr<KalvostarBLEDevice>> found;
        for (const auto& e : events())
            if (e.kind == kind)
                found.push_back(e.device);
        return found;
    }

    // Waits until `count` events of the kind have come; false after patience.
    bool waitFor(Kind kind, std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return countLocked(kind) >= count; });
    }

    void clear()
    {
        const std::lock_guard lock(mutex);
        list.clear();
    }

    std::atomic<bool> throwing{false};

private:
    // Told under the lock: a waiter that returns may end the recorder's life at once.
    void add(Kind kind, const std::shared_ptr<IKalvostarDevice>& d)
    {
        {
            const std::lock_guard lock(mutex);
            list.push_back({kind, std::dynamic_pointer_cast<KalvostarBLEDevice>(d)});
            changed.notify_all();
        }
        if (throwing)
            throw std::runtime_error("listener failed");
    }

    std::size_t countLocked(Kind kind) const
    {
        std::size_t n = 0;
        for (const auto& e : list)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> list;
};

// Raw notifications as a logical device would get them; `onPayload` runs on
// the radio's link thread.
class NotificationSink : public IKalvostarDevice::INotificationsListenerInternal
{
public:
    ~NotificationSink() override { masterReference.clear(); }

    void notificationReceived(IKalvostarDevice*, const uint8_t* data, std::size_t size) override
    {
        std::string payload(reinterpret_cast<const char*>(data), size);
        std::function<void(const std::string&)> hook;
        {
            const std::lock_guard lock(mutex);
            payloads.push_back(payload);
            hook = onPayload;
            changed.notify_all();
        }
        if (hook)
            hook(payload);
    }

    void setHook(std::function<void(const std::string&)> hook)
    {
        const std::lock_guard lock(mutex);
        onPayload = std::move(hook);
    }

    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return payloads.size() >= count; });
    }

    std::vector<std::string> received() const
    {
        const std::lock_guard lock(mutex);
        return payloads;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> payloads;
    std::function<void(const std::string&)> onPayload;
};

// A detector on a manual clock over a simulated stack, scanning.
class BleBench : public ::testing::Test
{
protected:
    using Kind = DetectorEvents::Kind;

    void SetUp() override
    {
        detector = std::make_unique<BLEDetector>(&events, BLEDetector::defaultLostTimeoutMs, clock);
        ASSERT_EQ(detector->init(), ReturnValue::Ok);
        ASSERT_EQ(detector->scanStart(), ReturnValue::Ok);
    }

    void TearDown() override { detector.reset(); }

    std::shared_ptr<BleUnit> inRange(const std::string& serial, BleFace face = {})
    {
        return stack.radio->bringInRange(stack.unit(serial), std::move(face));
    }

    // Advertises every unit in range and returns the device the detector made for `unit`.
    std::shared_ptr<KalvostarBLEDevice> discover(const BleUnit& unit)
    {
        stack.radio->advertiseNow();
        for (const auto& e : events.events())
            if (e.device != nullptr && e.device->getBleAddress() == unit.address())
                return e.device;
        return nullptr;
    }

    int64_t wallMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
    }

    norvik::testing::ManualClock clock;
    SimulatedStack stack;
    DetectorEvents events;
    std::unique_ptr<BLEDetector> detector;
};

} // namespace bletest
