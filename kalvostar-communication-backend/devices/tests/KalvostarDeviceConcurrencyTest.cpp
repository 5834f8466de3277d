// The logical device used as the program uses it, all at once: a device
// thread ticking, the unit's notifications arriving on the transport's worker,
// connects and disconnects on their one-shot threads, and the window setting
// and clearing its listener. Built under ThreadSanitizer by scripts/tsan.sh.

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::testing;
using R = ReturnValue;

// The result codes and call counts checked here are loose, because thread timing decides which
// calls meet. The firm demands are that each connect and disconnect reports back and that a
// cleared listener gets no further call.
TEST(KalvostarDeviceConcurrency, TickNotificationsConnectAndListenerChanges)
{
    const auto unit = makeUnit();
    const auto usb = SimTransport::usb(unit);
    const auto ble = SimTransport::ble(unit);
    // Notifications are handed over on a thread of the transport, so they can overlap ticks,
    // connects and listener changes.
    usb->setNotificationWorker(true);
    auto device = std::make_shared<KalvostarDevice>(usb);
    device->setBLEDevice(ble);
    RecordingListener first;
    RecordingListener second;
    device->setNotificationsListener(&first);
    ASSERT_EQ(device->connect(), R::Ok);

    std::atomic<int> ticks{0};
    norvik::WorkerThread ticker("test ticker",
                                [&](norvik::WorkerThread& self)
                                {
                                    // A weak pointer lets the ticker hold the device just for the
                                    // length of one tick.
                                    const std::weak_ptr<KalvostarDevice> weak = device;
                                    while (!self.shouldStop())
                                    {
                                        if (const auto d = weak.lock())
                                            d->tick();
                                        ++ticks;
                                        self.waitFor(std::chrono::milliseconds(1));
                                    }
                                });
    // Sends three kinds of notification without regard to the connection, so some arrive in the
    // middle of a disconnect or connect.
    norvik::WorkerThread talker("test unit",
                                [&](norvik::WorkerThread& self)
                                {
                                    for (int i = 0; !self.shouldStop(); ++i)
                                    {
                                        unit->notifyKeyValue("gain", std::to_string(i));
                                        unit->notifyBattery(i % 100, true, false, true);
                                        unit->notifyEvent(24, static_cast<uint8_t>(i));
                                        self.waitFor(std::chrono::microseconds(200));
                                    }
                                });
    ticker.start();
    talker.start();

    // Each round closes and reopens the device while the main thread keeps swapping the listener
    // and reading state.
    for (int round = 0; round < 3; ++round)
    {
        std::promise<R> closed;
        device->disconnectAsync([&](R r, std::weak_ptr<KalvostarDevice>) { closed.set_value(r); });
        for (int i = 0; i < 20; ++i)
        {
            // Goes through none, second and first in turn, so removal is exercised as well as
            // replacement.
            device->setNotificationsListener(i % 3 == 0 ? nullptr : i % 3 == 1 ? &second : &first);
            (void)device->getDeviceInfo();
            (void)device->getSessionAPI();
            (void)device->isConnected();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // The callback refers to the promise on this stack, so the round may not go on to its end
        // before the callback has run. Waiting also keeps the connect from overtaking the
        // disconnect.
        closed.get_future().wait();

        std::promise<R> opened;
        device->connectAsync([&](R r, std::weak_ptr<KalvostarDevice>) { opened.set_value(r); });
        for (int i = 0; i < 20; ++i)
        {
            device->setNotificationsListener(i % 2 == 0 ? &second : &first);
            (void)device->getVersion();
            (void)device->needsFirmwareUpdate();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const auto result = opened.get_future().get();
        // A connect that meets a running tick may give up on the session lock (28).
        EXPECT_TRUE(result == R::Ok || result == R::InitialStateReadFailed) << toInt(result);
    }

    // The order matters: the talker ends, the listener is cleared, and the calls are counted while
    // the ticker still runs. A tick that reached a cleared listener would raise the count compared
    // at the end.
    talker.stop();
    device->setNotificationsListener(nullptr);
    const auto calls = first.callCount() + second.callCount();
    ticker.stop();
    // Released after the ticker has stopped, because its function refers to this variable.
    device.reset();
    EXPECT_GT(ticks.load(), 0);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(first.callCount() + second.callCount(), calls) << "no call after the listener was cleared";
}
