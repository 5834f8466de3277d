// The connection control used as the main view uses it, all at once: the
// device thread ticking, the unit's notifications stored into the map on the
// transport's worker, the connect queue attaching and detaching the unit on
// its worker, the auto-connect thread pacing, and the message thread (this
// one) setting values, reading them back and starting and stopping the
// thread. Built under ThreadSanitizer by scripts/tsan.sh.

#include "connection-testing/ConnectionTestSupport.h"
#include "notifications/IgnoringNotificationsListener.h"
#include "views/connection/AutoConnectManager.h"
#include "views/connection/CommunicationMiddleware.h"
#include "views/connection/ConnectQueueManager.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace connection_testing;
using norvik::kalvostar::DeviceStatusRecord;
using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::ReturnValue;

namespace
{

// Stores key/value notifications into the middleware's map on the thread
// that delivers them, as the main view does.
class StoringListener : public norvik::testing::IgnoringNotificationsListener
{
public:
    explicit StoringListener(CommunicationMiddleware& m) : middleware(m) {}

    void parameterChanged(IKalvostarDevice*, const std::string& key, const std::string& value) override
    {
        const auto params = middleware.getSharedParams();
        if (params != nullptr && params->getParamId(key) >= 0)
            middleware.setLocalParameter(params->getParamId(key), value);
        ++stored;
    }

    std::atomic<int> stored{0};

private:
    CommunicationMiddleware& middleware;
};

} // namespace

TEST(ConnectionConcurrency, MiddlewareDeviceThreadNotificationsQueueAndAutoConnectTogether)
{
    const std::string id = "0E:00:00:00:00:C0";
    const auto unit = makeUnit(norvik::sim::DeviceKind::Headphones, id);
    const auto usb = SimTransport::usb(unit);
    usb->setNotificationWorker(true);
    auto device = std::make_shared<KalvostarDevice>(usb);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    CommunicationMiddleware middleware(0, CommunicationMiddleware::minTickPeriodMs);
    std::atomic<int> handedOver{0};
    middleware.onParameterChanged = [&](int, CommunicationMiddleware::ParamValue)
    {
        ++handedOver;
        return true;
    };
    StoringListener listener(middleware);
    device->setNotificationsListener(&listener);
    middleware.setDevice(device, false);

    FakeDeviceManager manager;
    manager.add(device);
    FakeDevicesMenu menu;
    menu.list({device});
    TestPacer autoPacer(false);
    AutoConnectManager autoConnect(norvik::systemClock(), autoPacer, [] { return nullptr; });
    autoConnect.setDevicesMenu(menu);

    // The main view's result handling, on the queue's worker.
    ConnectQueueManager queue;
    queue.setDeviceManager(&manager);
    queue.setDevicesMenu(&menu);
    std::atomic<int> results{0};
    queue.setOnConnectResult(
        [&](ReturnValue r, std::weak_ptr<KalvostarDevice> d)
        {
            const auto connected = d.lock();
            const bool ok = r == ReturnValue::Ok || r == ReturnValue::InitialStateReadFailed;
            if (ok && connected != nullptr)
                middleware.setDevice(connected, false);
            autoConnect.reportConnectResult(ok, id);
            ++results;
        });
    queue.setOnDisconnectResult(
        [&](ReturnValue, std::weak_ptr<KalvostarDevice>)
        {
            middleware.setDevice(nullptr, false);
            autoConnect.reportDeviceLost(id);
            ++results;
        });
    queue.startThread();
    autoConnect.startThread();

    norvik::WorkerThread talker("test unit",
                                [&](norvik::WorkerThread& self)
                                {
                                    for (int i = 0; !self.shouldStop(); ++i)
                                    {
                                        unit->notifyKeyValue("gain", std::to_string(i % 100));
                                        unit->notifyKeyValue("mute", std::to_string(i % 2));
                                        unit->notifyBattery(i % 100, true, false, true);
                                        self.waitFor(std::chrono::microseconds(300));
                                    }
                                });
    talker.start();

    const auto end = std::chrono::steady_clock::now() + 1500ms;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        middleware.setParameter(32, std::to_string(round % 50));
        middleware.setParameter(33, std::string(round % 2 == 0 ? "0" : "1"));
        middleware.requestRead(32);
        if (round % 7 == 0)
            middleware.refreshButtonConfig();
        middleware.timerCallback();
        (void)middleware.getParamId("gain");
        (void)middleware.getLastTickResult();
        (void)middleware.isDeviceConnectedViaUSB();
        (void)middleware.getDeviceInfo();
        autoConnect.requestRescan();
        autoConnect.process();
        (void)queue.isBusy();

        // As the main view switches units: the thread stops before the requests are queued.
        if (round % 40 == 10 && !queue.isBusy())
        {
            middleware.stopDeviceThread();
            queue.enqueueDisconnect(id);
            queue.enqueueConnect(id);
        }
        if (round % 25 == 5 && !queue.isBusy())
        {
            middleware.stopDeviceThread();
            middleware.setMeters(round % 2 == 0);
            middleware.startDeviceThread();
        }
        if (round % 30 == 15)
            middleware.waitForTicks(1, 50);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    talker.stop();
    EXPECT_TRUE(eventuallyDispatching([&] { return !queue.isBusy(); }));
    queue.stopThread();
    autoConnect.stop();
    device->setNotificationsListener(nullptr);
    middleware.stop();
    middleware.setDevice(nullptr, true);

    EXPECT_GT(listener.stored.load(), 0);
    EXPECT_GT(handedOver.load(), 0);
    EXPECT_GT(results.load(), 0);
}
