// Parameter handles used on the message and notification threads while the
// device thread ticks. Run under ThreadSanitizer by scripts/tsan.sh.
#include "TestTable.h"

#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/SharedParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::test;
using norvik::testing::FakeKalvostarDevice;
using norvik::testing::hexBytes;

// Three threads work on one session through shared handles. The final check is weak on purpose of
// timing: interleavings differ from run to run, so what matters is that the run ends and that the
// race detector stays silent.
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

    // The call hook runs on this thread in the middle of a tick, so setByName is also entered from
    // inside a device call. A lock held across that call and taken again by the handle would hang
    // here.
    std::thread deviceThread(
        [&]
        {
            for (int i = 0; i < passes; ++i)
            {
                params->flushPendingWrites();
                session->impl->tick(device);
                params->refreshFromDevice();
            }
            // Set after the last pass; the other two loops have no other way to end.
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
                        // The entry is changed in place during the walk, and a change mark is left
                        // alone while its write is still pending.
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

    // Join before looking at the device, whose transcript the device thread fills and whose hook
    // uses the locals above.
    deviceThread.join();
    messageThread.join();
    notificationThread.join();

    // The session was made with USB present, so ticks poll messages by themselves and reads occur
    // even if the message thread never got a turn.
    EXPECT_FALSE(device.namesOf(FakeKalvostarDevice::Op::Read).empty());
}

// Busy ticks (every message read and written) while other threads set,
// store and read values: the commit must notice their changes.
TEST(SessionConcurrency, BusyTicksAndHandlesExcludeEachOther)
{
    constexpr int passes = 300;
    FakeKalvostarDevice device;
    auto session = std::make_unique<SessionAPI::Impl>(busyTable, std::map<int, std::string_view>{}, false, nullptr);
    std::vector<SessionAPI::Param> tickParams;
    for (const auto& d : busyTable)
        if (d.inTick())
            tickParams.push_back(session->param(d.name));

    std::atomic<bool> done{false};
    std::thread deviceThread(
        [&]
        {
            for (int i = 0; i < passes; ++i)
            {
                for (auto& param : tickParams)
                {
                    const auto& d = param.getDescriptor();
                    if (d.readable())
                        param.requestRead();
                    // The value follows the pass number, so successive passes bring new bytes
                    // instead of repeating what the unit already holds.
                    if (d.writable())
                        param.set(d.typeLetter() == 'u' ? ParamValue(uint32_t(i)) : ParamValue(std::to_string(i)));
                    if (d.readable() && d.writable())
                        param.setPendingWrite(true);
                }
                session->tick(device);
            }
            done = true;
        });

    std::thread viewThread(
        [&]
        {
            // One handle lies outside the tick, the other is a message the device thread sets as
            // well, so both kinds of overlap are exercised.
            auto outside = session->param("z0");
            auto text = session->param("a3");
            int n = 0;
            std::size_t seen = 0;
            // At least one round, even when the device thread is done first.
            do
            {
                outside.storeValue(std::to_string(n++ % 10));
                text.set(std::string("view"));
                text.setPendingWrite(true);
                // Text comes back at full message width, zero padding included, so a single round
                // is enough to make the sum positive.
                seen += std::get<std::string>(text.get()).size() + (text.hasChanged() ? 1 : 0);
            } while (!done);
            EXPECT_GT(seen, 0u);
        });

    deviceThread.join();
    viewThread.join();
    // Ten tick messages are readable, so 300 passes must give exactly 3000 reads. A request lost
    // to the other thread's changes would lower the count.
    EXPECT_EQ(device.namesOf(FakeKalvostarDevice::Op::Read).size(), std::size_t{passes} * 10);
}
