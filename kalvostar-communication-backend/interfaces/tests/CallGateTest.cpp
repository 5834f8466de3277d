// The gate through which devices call their listeners and transports their
// detector: calls run outside its lock, and a replaced target is not called
// once the replacement has returned. Built under ThreadSanitizer too.

#include "interfaces/CallGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using norvik::kalvostar::CallGate;

namespace
{
struct Target
{
    std::atomic<int> calls{0};
    std::atomic<bool> retired{false};
    std::atomic<int> callsAfterRetirement{0};

    void hit()
    {
        ++calls;
        if (retired.load())
            ++callsAfterRetirement;
    }
};
} // namespace

TEST(CallGate, AReplacedTargetIsNotCalledOnceResetReturns)
{
    Target first;
    Target second;
    CallGate<Target> gate(&first);
    std::atomic<bool> stop{false};
    std::thread caller(
        [&]
        {
            while (!stop.load())
                gate.with([](Target& t) { t.hit(); });
        });
    while (first.calls.load() < 100)
        std::this_thread::yield();

    gate.reset(&second);
    first.retired = true;
    while (second.calls.load() < 100)
        std::this_thread::yield();
    gate.close();
    second.retired = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    caller.join();

    EXPECT_EQ(first.callsAfterRetirement.load(), 0);
    EXPECT_EQ(second.callsAfterRetirement.load(), 0);
}

TEST(CallGate, ResetWaitsForACallOfAnotherThreadButNotForItsOwn)
{
    Target target;
    CallGate<Target> gate(&target);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::thread inside(
        [&]
        {
            gate.with(
                [&](Target&)
                {
                    entered.set_value();
                    released.wait();
                });
        });
    entered.get_future().wait();

    // No lock is held during a call: another thread gets through meanwhile.
    gate.with([](Target& t) { t.hit(); });
    EXPECT_EQ(target.calls.load(), 1);

    auto closing = std::async(std::launch::async, [&] { gate.close(); });
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the call still inside is waited for";
    release.set_value();
    closing.get();
    inside.join();

    // A target that lets go of itself from inside its own call.
    CallGate<Target> selfRemoving(&target);
    selfRemoving.with([&](Target&) { selfRemoving.close(); });
    selfRemoving.with([](Target& t) { t.hit(); });
    EXPECT_EQ(target.calls.load(), 1);
}

TEST(CallGate, WithPointerAlsoRunsWithoutTarget)
{
    CallGate<Target> gate;
    Target placeholder;
    Target* seen = &placeholder;
    bool ran = false;
    gate.withPointer(
        [&](Target* t)
        {
            ran = true;
            seen = t;
        });
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, nullptr);
    gate.with([](Target&) { FAIL() << "no target, no call"; });
}
