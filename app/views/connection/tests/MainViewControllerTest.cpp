// The main view's controller without a window, over units on the simulated
// USB bus: its rules, the connect results as the connect threads deliver
// them, and those threads meeting the message thread (this one). Built under
// ThreadSanitizer by scripts/tsan.sh.

#include "views/connection/MainViewController.h"

#include "clock/ManualClock.h"
#include "connection-testing/ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

using namespace connection_testing;
using namespace std::chrono_literals;
using norvik::MainViewController;
using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::ReturnValue;
using norvik::sim::DeviceKind;

namespace
{

// The view's side as the controller reaches it, recorded; any thread.
class FakeHost : public MainViewController::Host
{
public:
    bool isManaged(const std::string&) override { return managed.load(); }
    bool hasUnfinishedUpdate(KalvostarDevice&) override
    {
        if (onUpdateQuery)
            onUpdateQuery();
        return unfinished.load();
    }
    void setUpdateRequired(int deviceType, bool required) override
    {
        (deviceType == IKalvostarDevice::NVH ? headphonesRequired : transmitterRequired) = required;
    }
    void headphonesAttached() override { ++attachedCalls; }

    std::atomic<bool> managed{true}, unfinished{false};
    std::atomic<bool> headphonesRequired{false}, transmitterRequired{false};
    std::atomic<int> attachedCalls{0};
    // Runs inside a connect result, on its thread (set before any result comes).
    std::function<void()> onUpdateQuery;
};

// One unit connected over USB.
struct ConnectedUnit
{
    explicit ConnectedUnit(DeviceKind kind)
        : unit(makeUnit(kind)), transport(std::make_shared<HookedTransport>(SimTransport::Half::Usb, unit)),
          device(std::make_shared<KalvostarDevice>(transport))
    {
        EXPECT_EQ(device->connect(), ReturnValue::Ok);
    }

    std::shared_ptr<norvik::sim::SimulatedUnit> unit;
    std::shared_ptr<HookedTransport> transport;
    std::shared_ptr<KalvostarDevice> device;
};

class ControllerOverUnits : public ::testing::Test
{
protected:
    ~ControllerOverUnits() override
    {
        controller.close();
        headphones.stop();
        transmitter.stop();
    }

    ConnectedUnit hp{DeviceKind::Headphones};
    ConnectedUnit tx{DeviceKind::Transmitter};
    TestPacer pacer{false};
    CommunicationMiddleware headphones{0, 20, norvik::systemClock(), pacer};
    CommunicationMiddleware transmitter{2, 20, norvik::systemClock(), pacer};
    TestPacer autoPacer{false};
    AutoConnectManager autoConnect{norvik::systemClock(), autoPacer, [] { return nullptr; }};
    FakeHost host;
    MainViewController controller{headphones, transmitter, autoConnect, host, nullptr};
};

bool hasId(const std::vector<std::pair<int, MainViewController::ParamValue>>& values, int id)
{
    return std::any_of(values.begin(), values.end(), [id](const auto& v) { return v.first == id; });
}

} // namespace

TEST(MainViewController, WhichResultsAttachAndWhenHeadphonesAreHeld)
{
    EXPECT_TRUE(MainViewController::isAttachable(ReturnValue::Ok));
    EXPECT_TRUE(MainViewController::isAttachable(ReturnValue::FirmwareUpdateRequired));
    EXPECT_TRUE(MainViewController::isAttachable(ReturnValue::InitialStateReadFailed));
    EXPECT_FALSE(MainViewController::isAttachable(ReturnValue::Fail));

    const struct
    {
        bool unfinished, mismatch, checkOn;
        ReturnValue result;
        bool held;
    } cases[] = {
        {false, false, true, ReturnValue::Ok, false},
        {true, false, true, ReturnValue::Ok, true},
        {false, true, true, ReturnValue::InitialStateReadFailed, true},
        // The check switched off lets such units run.
        {true, true, false, ReturnValue::Ok, false},
        // A unit that asks for an update is held whatever the check.
        {false, false, false, ReturnValue::FirmwareUpdateRequired, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainViewController::holdsHeadphones(c.unfinished, c.mismatch, c.checkOn, c.result), c.held)
            << c.unfinished << c.mismatch << c.checkOn;
}

TEST_F(ControllerOverUnits, AConnectResultAttachesAManagedUnitAndTheMessageThreadHearsOfItOnce)
{
    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    EXPECT_EQ(controller.lockHeadphones(), hp.device);
    EXPECT_TRUE(headphones.isDeviceThreadRunning());
    EXPECT_NE(headphones.getSharedParams(), nullptr);
    EXPECT_FALSE(host.headphonesRequired);
    EXPECT_EQ(host.attachedCalls, 1);
    EXPECT_TRUE(controller.takeHeadphonesChange());
    EXPECT_FALSE(controller.takeHeadphonesChange());
    EXPECT_TRUE(controller.takeDevicesMenuDirty());

    // Released, the map goes with it.
    controller.onHeadphonesDisconnected(ReturnValue::Ok, hp.device);
    EXPECT_EQ(controller.lockHeadphones(), nullptr);
    EXPECT_EQ(headphones.getSharedParams(), nullptr);
    EXPECT_FALSE(headphones.isDeviceThreadRunning());
    EXPECT_TRUE(controller.takeHeadphonesChange());

    // A failed connect and a unit the device manager no longer has attach nothing.
    controller.onHeadphonesConnectResult(ReturnValue::Fail, hp.device);
    EXPECT_EQ(controller.lockHeadphones(), nullptr);
    EXPECT_EQ(controller.getLastHeadphonesConnectResult(), ReturnValue::Fail);
    EXPECT_TRUE(controller.takeHeadphonesChange());
    host.managed = false;
    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    EXPECT_EQ(controller.lockHeadphones(), nullptr);
    EXPECT_FALSE(controller.takeHeadphonesChange());
}

TEST_F(ControllerOverUnits, AUnitWithAnUnfinishedUpdateIsHeldWithoutADeviceThread)
{
    host.unfinished = true;
    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    controller.onTransmitterConnectResult(ReturnValue::Ok, tx.device);
    EXPECT_EQ(controller.lockHeadphones(), hp.device);
    EXPECT_EQ(controller.lockTransmitter(), tx.device);
    EXPECT_FALSE(headphones.isDeviceThreadRunning());
    EXPECT_FALSE(transmitter.isDeviceThreadRunning());
    EXPECT_NE(transmitter.getSharedParams(), nullptr);
    EXPECT_TRUE(host.headphonesRequired);
    EXPECT_TRUE(host.transmitterRequired);

    controller.onTransmitterDisconnected(ReturnValue::Ok, tx.device);
    EXPECT_EQ(controller.lockTransmitter(), nullptr);
    EXPECT_EQ(transmitter.getSharedParams(), nullptr);
    EXPECT_FALSE(host.transmitterRequired);
    // A disconnect that failed leaves the unit in use.
    controller.onHeadphonesDisconnected(ReturnValue::Fail, hp.device);
    EXPECT_EQ(controller.lockHeadphones(), hp.device);
}

// The controls of a freshly attached unit start from its map, also a value at
// the map's start bytes ("mode" 0, "Analog"), which no pass reports as
// changed; a value the user has just set is not among them.
TEST_F(ControllerOverUnits, StartValuesHoldEveryReadValueExceptOneWaitingToBeWritten)
{
    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    const int mode = headphones.getParamId("mode");
    const int power = headphones.getParamId("power");
    ASSERT_GE(mode, 0);
    ASSERT_GE(power, 0);
    const auto values = MainViewController::startValues(headphones);
    EXPECT_TRUE(hasId(values, mode));
    EXPECT_FALSE(hasId(values, power)) << "only notifications fill \"power\"";

    // The middleware's thread is stopped, so the write stays pending.
    headphones.stopDeviceThread();
    headphones.setParameter(mode, std::string("4"));
    EXPECT_FALSE(hasId(MainViewController::startValues(headphones), mode));
}

// A pass that never ends keeps the middleware from letting its unit go: the
// unit is then still the one in use, as the middleware still runs it.
TEST_F(ControllerOverUnits, ADetachTheMiddlewareRefusesLeavesTheUnitInUse)
{
    // The device thread's reads wait in the transport until the test frees them.
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, freed = false;
    const auto testThread = std::this_thread::get_id();
    hp.transport->onRead = [&](const std::string&)
    {
        if (std::this_thread::get_id() == testThread)
            return;
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return freed; });
    };
    norvik::testing::ManualClock clock;
    CommunicationMiddleware stuck{0, 20, clock, pacer};
    MainViewController own{stuck, transmitter, autoConnect, host, nullptr};
    own.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
    }

    own.onHeadphonesDisconnected(ReturnValue::Ok, hp.device);
    EXPECT_EQ(own.lockHeadphones(), hp.device);
    EXPECT_NE(stuck.getSharedParams(), nullptr);

    {
        const std::lock_guard lock(mutex);
        freed = true;
    }
    changed.notify_all();
    ASSERT_TRUE(eventually([&] { return !stuck.isDeviceThreadRunning(); }));
    own.onHeadphonesDisconnected(ReturnValue::Ok, hp.device);
    EXPECT_EQ(own.lockHeadphones(), nullptr);
    EXPECT_EQ(stuck.getSharedParams(), nullptr);
    own.close();
    stuck.stop();
    hp.transport->onRead = nullptr;
}

TEST_F(ControllerOverUnits, AHiddenWindowSlowsTheIdleNotificationPollOfUnitsInUseAndOfUnitsAttachedLater)
{
    using Pauses = SimTransport::NotificationPauses;
    const Pauses shown{5, 10, 10};
    const Pauses hidden{5, 10, MainViewController::hiddenNotificationIdlePauseMs};
    ASSERT_GT(hidden.idleMs, shown.idleMs);

    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    EXPECT_EQ(hp.transport->notificationPauses(), shown);

    controller.setWindowHidden(true);
    EXPECT_EQ(hp.transport->notificationPauses(), hidden);
    // A unit that comes while hidden is slowed as it is attached, after its
    // connect gave its worker the usual pauses.
    ASSERT_EQ(tx.transport->notificationPauses(), shown);
    controller.onTransmitterConnectResult(ReturnValue::Ok, tx.device);
    EXPECT_EQ(tx.transport->notificationPauses(), hidden);

    controller.setWindowHidden(false);
    EXPECT_EQ(hp.transport->notificationPauses(), shown);
    EXPECT_EQ(tx.transport->notificationPauses(), shown);
}

TEST_F(ControllerOverUnits, BeforeSleepBothDeviceThreadsStopAndTheUnitsStayAttached)
{
    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    controller.onTransmitterConnectResult(ReturnValue::Ok, tx.device);
    ASSERT_TRUE(headphones.isDeviceThreadRunning());
    ASSERT_TRUE(transmitter.isDeviceThreadRunning());

    controller.stopDeviceThreads();
    EXPECT_FALSE(headphones.isDeviceThreadRunning());
    EXPECT_FALSE(transmitter.isDeviceThreadRunning());
    EXPECT_NE(headphones.getSharedParams(), nullptr);
    EXPECT_NE(transmitter.getSharedParams(), nullptr);
}

// Connect results and releases on worker threads, battery reports on a
// notification thread, and the message thread reading all of it meanwhile.
TEST_F(ControllerOverUnits, WorkerThreadsAttachAndReleaseWhileTheMessageThreadReads)
{
    constexpr int rounds = 30;
    std::atomic<int> running{3};
    const auto worker = [&](auto body)
    {
        return std::thread(
            [&running, body]
            {
                for (int i = 0; i < rounds; ++i)
                    body(i);
                --running;
            });
    };
    auto headphonesWorker = worker(
        [&](int)
        {
            controller.guarded (&MainViewController::onHeadphonesConnectResult)(ReturnValue::Ok, hp.device);
            controller.guarded (&MainViewController::onHeadphonesDisconnected)(ReturnValue::Ok, hp.device);
        });
    auto transmitterWorker = worker(
        [&](int)
        {
            if (controller.beginTransmitterConnect())
                controller.guarded (&MainViewController::onTransmitterConnectResult)(ReturnValue::Ok, tx.device);
            controller.onTransmitterDisconnected(ReturnValue::Ok, tx.device);
        });
    // A level and its flag come as a pair: an odd level with the flag set.
    auto notifier = worker(
        [&](int i)
        {
            for (int level = 100 * i; level < 100 * (i + 1); ++level)
                controller.storeBattery({level, level % 2 == 1, false, false});
            controller.storeUwbRssi(i);
        });

    int batteryReports = 0;
    while (running > 0)
    {
        const auto unit = controller.lockHeadphones();
        EXPECT_TRUE(unit == nullptr || unit == hp.device);
        (void)controller.lockTransmitter();
        (void)controller.takeHeadphonesChange();
        (void)controller.takeTransmitterChange();
        (void)controller.getStatus();
        (void)MainViewController::startValues(headphones);
        if (const auto battery = controller.takeBattery())
        {
            ++batteryReports;
            EXPECT_EQ(battery->flag1, battery->level % 2 == 1) << "a torn battery report: " << battery->level;
        }
    }
    headphonesWorker.join();
    transmitterWorker.join();
    notifier.join();
    EXPECT_GT(batteryReports, 0);
    EXPECT_EQ(controller.lockHeadphones(), nullptr);
    EXPECT_EQ(controller.lockTransmitter(), nullptr);
    EXPECT_EQ(headphones.getSharedParams(), nullptr);
}

// The teardown waits for a result under way on another thread, holding no
// lock meanwhile: the result may itself wait for other threads, and any
// other result that comes now is dropped at once.
TEST_F(ControllerOverUnits, ATeardownWaitsForAConnectResultUnderWayAndDropsTheOnesAfterIt)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, freed = false;
    host.onUpdateQuery = [&]
    {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return freed; });
    };
    const auto connectResult = controller.guarded(&MainViewController::onHeadphonesConnectResult);
    std::thread connectThread([&] { connectResult(ReturnValue::Ok, hp.device); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
    }

    std::atomic<bool> closed{false};
    std::thread closer(
        [&]
        {
            controller.close();
            closed = true;
        });
    ASSERT_TRUE(eventually([&] { return controller.isClosing(); }));
    // Neither waits for the result under way.
    controller.guarded (&MainViewController::onTransmitterConnectResult)(ReturnValue::Ok, tx.device);
    EXPECT_EQ(controller.lockTransmitter(), nullptr);
    EXPECT_EQ(controller.lockHeadphones(), nullptr);

    {
        const std::lock_guard lock(mutex);
        freed = true;
    }
    changed.notify_all();
    closer.join();
    EXPECT_TRUE(closed);
    connectThread.join();
    // The result under way was finished before the teardown went on.
    EXPECT_EQ(controller.lockHeadphones(), hp.device);
    EXPECT_EQ(host.attachedCalls, 1);
    // Results that come later are dropped.
    connectResult(ReturnValue::Fail, hp.device);
    EXPECT_FALSE(host.headphonesRequired);
    EXPECT_EQ(controller.getLastHeadphonesConnectResult(), ReturnValue::Ok);
}

// The BLE side is reset: headphones in use over BLE are dropped first, read
// while another thread changes the unit's transports.
TEST_F(ControllerOverUnits, HeadphonesOverBleAreDroppedBeforeTheBleReset)
{
    controller.onHeadphonesConnectResult(ReturnValue::Ok, hp.device);
    EXPECT_FALSE(controller.dropHeadphonesOverBle());
    EXPECT_EQ(controller.lockHeadphones(), hp.device);

    const auto ble = SimTransport::ble(hp.unit);
    std::atomic<bool> done{false};
    std::thread radio(
        [&]
        {
            for (int i = 0; i < 50; ++i)
                hp.device->setBLEDevice(i % 2 == 0 ? ble : nullptr);
            hp.device->setBLEDevice(ble);
            done = true;
        });
    bool dropped = false;
    while (!done && !dropped)
        dropped = controller.dropHeadphonesOverBle();
    radio.join();
    if (!dropped)
        dropped = controller.dropHeadphonesOverBle();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(controller.lockHeadphones(), nullptr);
    EXPECT_EQ(headphones.getSharedParams(), nullptr);
}
