/*
 * Runs WorkerThread on real threads and checks start, stop, the timed wait with its early wake,
 * and bodies that throw, stop themselves or destroy a thread object. The bodies report back
 * through captured locals, which are atomic where the test polls them while the thread is still
 * going. Polling loops yield until a state is reached, so the results don't hang on how quickly a
 * thread is scheduled.
 */
#include "norvik/WorkerThread.h"
#include "logger/CapturingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace norvik
{

TEST(WorkerThread, RunsUnderItsNameAndStopsBySignal)
{
    std::atomic<int> turns{0};
    // A plain string written by the thread, so the test reads it only after stop has returned.
    std::string seenName;
    WorkerThread worker("NamedWorkerThreadX",
                        [&](WorkerThread& self)
                        {
                            char buffer[32]{};
                            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                            seenName = buffer;
                            // waitFor gives true when the wait runs out or is woken and false once
                            // a stop is asked for, which is what ends this loop.
                            while (self.waitFor(1ms))
                                ++turns;
                        });
    EXPECT_FALSE(worker.isRunning());
    ASSERT_TRUE(worker.start());
    EXPECT_TRUE(worker.isRunning()); // start returns only once the thread runs
    EXPECT_FALSE(worker.start());
    while (turns < 3)
        std::this_thread::yield();
    worker.stop();
    EXPECT_FALSE(worker.isRunning());
    // The 18 characters given lose their last three, "adX".
    EXPECT_EQ(seenName, "NamedWorkerThre"); // the system keeps 15 bytes
}

TEST(WorkerThread, StopEndsALongWaitAtOnce)
{
    WorkerThread worker("long wait", [](WorkerThread& self) { self.waitFor(1h); });
    worker.start();
    const auto begin = std::chrono::steady_clock::now();
    worker.stop();
    // The bound is far below the one hour wait yet leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
}

TEST(WorkerThread, WakeEndsAWaitWithoutStopping)
{
    std::atomic<bool> wokeEarly{false};
    WorkerThread worker("waker", [&](WorkerThread& self) { wokeEarly = self.waitFor(1h); });
    worker.start();
    worker.wake(); // a wake before the wait starts is kept for it
    // Nothing calls stop here, so the body has to end by itself, and a true from waitFor can only
    // come from the wake.
    while (worker.isRunning())
        std::this_thread::yield();
    EXPECT_TRUE(wokeEarly);
}

TEST(WorkerThread, AnEscapingExceptionIsLoggedAndTheThreadCanStartAgain)
{
    testing::CapturingLogger log;
    std::atomic<int> runs{0};
    WorkerThread worker("thrower",
                        [&](WorkerThread&)
                        {
                            ++runs;
                            throw std::runtime_error("listener failed");
                        });
    worker.start();
    while (worker.isRunning())
        std::this_thread::yield();
    // ASSERT ends the test on a wrong count, so the index below can't reach into an empty list.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Thread \"thrower\" ended by an exception: listener failed");
    EXPECT_TRUE(worker.start());
    worker.stop();
    EXPECT_EQ(runs, 2);
}

TEST(WorkerThread, StopFromItsOwnBodyDoesNotDeadlock)
{
    WorkerThread* self = nullptr;
    WorkerThread worker("self stop",
                        [&](WorkerThread& me)
                        {
                            self = &me;
                            me.stop();
                            // A stop from the body can't wait for its own thread, so it returns
                            // with the request set.
                            EXPECT_TRUE(me.shouldStop());
                        });
    worker.start();
    worker.stop();
    EXPECT_EQ(self, &worker);
}

TEST(WorkerThread, AThreadThatDestroysItsOwnerEndsCleanly)
{
    std::atomic<bool> finished{false};
    auto* owner = new WorkerThread("one shot", {});
    WorkerThread one("one shot",
                     [&](WorkerThread& self)
                     {
                         (void)self;
                         delete owner; // destroys a different, idle thread object: must not block
                     });
    one.start();
    one.stop();

    std::unique_ptr<WorkerThread> selfOwned;
    selfOwned = std::make_unique<WorkerThread>("self owned",
                                               [&](WorkerThread&)
                                               {
                                                   selfOwned.reset(); // the owner goes away from its own body
                                                   finished = true;
                                               });
    selfOwned->start();
    while (!finished)
        std::this_thread::yield();
    std::this_thread::sleep_for(20ms); // lets the detached thread finish its bookkeeping
}

} // namespace norvik
