// Parameter handles used on the message and notification threads while the
// device thread ticks. Run under ThreadSanitizer by scripts/tsan.sh.
#include "TestTable.h"

#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/SharedParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::test;
using norvik::testing::FakeKalvostarDevice;
using norvik::testing::hexBytes;

TEST(SessionConcurrency, HandlesAndTickExcludeEachOther)
{
    constexpr int passes = 400;
    FakeKalvostarDevice device;
    device.store("gain", hexBytes("01 00 00 00"));
    auto session =
        std::make_shared<SessionAPI>(std::make_unique<SessionAPI::Impl>(testTable, testParamIds, true, nullptr));
    auto params = session->impl->makeSharedParams();

    std::atomic<bool> done{false};

    // Notifications also arrive while the unit is being talked to.
    device.setCallHook([&](const FakeKalvostarDevice::Call&) { params->setByName("/gap/lg", std::string("hook")); });

    std::thread deviceThread(
        [&]
        {
            for (int i = 0; i < passes; ++i)
            {
                params->flushPendingWrites();
                session->impl->tick(device);
                params->refreshFromDevice();
            }
            done = true;
        });

    std::thread messageThread(
        [&]
        {
            uint32_t volume = 0;
            while (!done)
            {
                params->setParameter(32, uint32_t{volume++ % 100});
                params->requestRead(32);
                params->setParameter(6, std::string("go"));
                params->forEachEntry(
                    [](int, SharedParams::Entry& entry)
                    {
                        if (entry.changed && !entry.pendingWrite)
                            entry.changed = false;
                    });
            }
        });

    std::thread notificationThread(
        [&]
        {
            uint32_t mode = 0;
            while (!done)
            {
                params->setByName("mode", uint32_t{mode++ % 4});
                params->setByName("/gap/lg", std::string("en"));
            }
        });

    deviceThread.join();
    messageThread.join();
    notificationThread.join();

    EXPECT_FALSE(device.namesOf(FakeKalvostarDevice::Op::Read).empty());
}
