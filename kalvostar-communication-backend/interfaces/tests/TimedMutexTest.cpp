/*
 * Checks when TimedMutex is obtained and when a waiter gives up: after the limit, on abort, or not
 * at all when the owner enters again. A Holder occupies the mutex from a second thread, since the
 * recursive mutex would let the test's own thread straight in. VirtualTime replaces real waiting,
 * and its onSleep action releases the mutex or sets abort between two attempts, which makes the
 * elapsed times exact.
 */
#include "interfaces/TimedMutex.h"

#include "clock/ManualClock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace norvik::kalvostar;
using namespace std::chrono_literals;

namespace
{
// Virtual time: each sleep of the waiter advances the manual clock and may run
// an action at a chosen moment.
struct VirtualTime
{
    norvik::testing::ManualClock clock;
    const norvik::Clock::SteadyTime start = clock.now();
    std::function<void(std::chrono::steady_clock::duration)> onSleep;

    VirtualTime()
    {
        // The hook sees the time after the sleep has been added: the first 3 ms sleep calls
        // onSleep with 3 ms.
        clock.setSleepHook(
            [this](std::chrono::nanoseconds)
            {
                if (onSleep)
                    onSleep(elapsed());
            });
    }

    std::chrono::steady_clock::duration elapsed() const { return clock.now() - start; }
    int sleeps() const { return static_cast<int>(clock.sleepCount()); }
};

// Holds a mutex on its own thread until told to let go.
class Holder
{
public:
    // Returns only after the thread has made its attempt and stored the result in `held`, so a
    // test that goes on to lock competes with a holder already in place.
    explicit Holder(TimedMutex& m)
        : thread(
              [this, &m]
              {
                  TimedMutexLock lock(m);
                  std::unique_lock guard(state);
                  held = lock.locked();
                  changed.notify_all();
                  // Waiting gives up `state` but not the TimedMutex, which `lock` keeps until the
                  // lambda ends.
                  changed.wait(guard, [this] { return releaseNow; });
              })
    {
        std::unique_lock guard(state);
        changed.wait(guard, [this] { return held.has_value(); });
    }

    ~Holder() { release(); }

    // Returns once the holder has left the mutex.
    void release()
    {
        {
            const std::lock_guard guard(state);
            releaseNow = true;
        }
        changed.notify_all();
        // A test may release from onSleep and the destructor releases again; the second call finds
        // the thread already joined. The join is also what guarantees that `lock` has been
        // destroyed when release returns.
        if (thread.joinable())
            thread.join();
    }

    // Empty until the attempt is made, then true or false for its outcome.
    std::optional<bool> held;

private:
    std::mutex state;
    std::condition_variable changed;
    bool releaseNow = false;
    // Declared last so that the mutex, the condition variable and the flags are initialised before
    // the thread starts using them.
    std::thread thread;
};
} // namespace

TEST(TimedMutex, MutexHeldForOneSecondIsObtained)
{
    VirtualTime time;
    TimedMutex mutex(time.clock);
    Holder holder(mutex);
    ASSERT_TRUE(*holder.held);
    time.onSleep = [&](auto elapsed)
    {
        if (elapsed >= 1s)
            holder.release();
    };

    TimedMutexLock lock(mutex);
    EXPECT_TRUE(lock.locked());
    // 333 sleeps make 999 ms, still short of 1 s; the 334th reaches 1002 ms, the holder leaves,
    // and the next attempt succeeds.
    EXPECT_EQ(time.elapsed(), 1002ms) << "3 ms steps";
}

TEST(TimedMutex, MutexHeldPastTwoSecondsIsRefused)
{
    VirtualTime time;
    TimedMutex mutex(time.clock);
    Holder holder(mutex);

    TimedMutexLock lock(mutex);
    EXPECT_FALSE(lock.locked());
    EXPECT_GT(time.elapsed(), 2s);
    // The limit must be exceeded, not just reached, and one step of 3 ms is the most it can be
    // overrun.
    EXPECT_LE(time.elapsed(), 2s + 3ms);
}

TEST(TimedMutex, AbortSetWhileWaitingEndsTheWaitAtOnce)
{
    VirtualTime time;
    TimedMutex mutex(time.clock);
    Holder holder(mutex);
    time.onSleep = [&](auto elapsed)
    {
        if (elapsed >= 30ms)
            mutex.abort = true;
    };

    TimedMutexLock lock(mutex);
    EXPECT_FALSE(lock.locked());
    // Abort is set during the tenth sleep; the loop then tries once more, fails, and sees the flag
    // before sleeping again.
    EXPECT_EQ(time.elapsed(), 30ms);
}

TEST(TimedMutex, AbortedMutexGetsOneAttemptAndUnlockLeavesTheRequestStanding)
{
    VirtualTime time;
    TimedMutex mutex(time.clock);
    mutex.abort = true;
    {
        TimedMutexLock lock(mutex);
        EXPECT_TRUE(lock.locked()) << "a free mutex is still taken";
    }
    EXPECT_TRUE(mutex.abort.load()) << "later attempts must still fail at once";

    // The holder gets in although abort is set, because its single attempt meets a free mutex.
    Holder holder(mutex);
    TimedMutexLock lock(mutex);
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(time.sleeps(), 0);
}

TEST(TimedMutex, OrdinaryUnlockDoesNotMakeAWaiterGiveUp)
{
    VirtualTime time;
    TimedMutex mutex(time.clock);
    // Another thread takes and leaves the mutex while this one waits for it.
    Holder first(mutex);
    time.onSleep = [&](auto elapsed)
    {
        // Equality is enough here, as the 3 ms steps land exactly on 30 ms.
        if (elapsed == 30ms)
            first.release();
    };

    TimedMutexLock lock(mutex);
    EXPECT_TRUE(lock.locked());
    EXPECT_FALSE(mutex.abort.load());
}

TEST(TimedMutex, OwnerEntersAgainAtOnce)
{
    VirtualTime time;
    TimedMutex mutex(time.clock);
    TimedMutexLock outer(mutex);
    TimedMutexLock inner(mutex);
    EXPECT_TRUE(outer.locked());
    EXPECT_TRUE(inner.locked());
    EXPECT_EQ(time.sleeps(), 0);
}

TEST(TimedMutex, RealClockWaitsAboutTwoSecondsAtMost)
{
    // One real-time check of the default clock and sleep.
    TimedMutex mutex;
    Holder holder(mutex);
    // Set once the holder is in, so the attempt below fails and returns without a sleep.
    mutex.abort = true;
    const auto start = std::chrono::steady_clock::now();
    TimedMutexLock lock(mutex);
    EXPECT_FALSE(lock.locked());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Callers without a norvik::Clock give two functions; they time the wait the same way.
TEST(TimedMutex, ClockGivenAsFunctionsTimesTheWait)
{
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    int sleeps = 0;
    TimedMutex mutex(TimedMutex::Timing{[&] { return now; },
                                        [&](int ms)
                                        {
                                            ++sleeps;
                                            now += std::chrono::milliseconds(ms);
                                        }});
    Holder holder(mutex);
    EXPECT_FALSE(TimedMutexLock(mutex).locked());
    // 666 sleeps give 1998 ms and the 667th gives 2001 ms, the first value above the limit.
    EXPECT_EQ(sleeps, 667) << "3 ms steps until more than 2 s passed";
}
