/*
 * Tests the order, waiting and ending of tasks run on an executor's single worker thread. Most
 * tests post tasks that leave a mark in local variables, then use drain() or the destructor to
 * wait for the worker before reading them. The later ones cover calls made from inside a task,
 * where waiting would block the worker on itself, and tasks dropped by a stop.
 */
#include "norvik/SerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using norvik::SerialExecutor;

TEST(SerialExecutor, RunsTasksOneAtATimeInPostingOrderOfEachThread)
{
    SerialExecutor executor;
    std::mutex mutex;
    std::vector<int> ran;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    const auto poster = [&](int base)
    {
        return [&, base](norvik::WorkerThread&)
        {
            for (int i = 0; i < 200; ++i)
                executor.post(
                    [&, value = base + i]
                    {
                        // fetch_add returns the value before the addition, so anything but 0 means
                        // another task is between here and the fetch_sub.
                        if (running.fetch_add(1) != 0)
                            overlapped = true;
                        {
                            const std::lock_guard lock(mutex);
                            ran.push_back(value);
                        }
                        running.fetch_sub(1);
                    });
        };
    };
    norvik::WorkerThread first("test poster 1", poster(0));
    norvik::WorkerThread second("test poster 2", poster(1000));
    first.start();
    second.start();
    // stop() joins, and the posting loop does not look at the stop request, so all 200 tasks of
    // each thread are queued before drain() is called.
    first.stop();
    second.stop();
    executor.drain();

    EXPECT_FALSE(overlapped.load());
    ASSERT_EQ(ran.size(), 400u);
    int nextFirst = 0;
    int nextSecond = 1000;
    // The two threads may interleave in any way; only the order within each is fixed. Values below
    // 1000 come from the first poster, the others from the second.
    for (const int value : ran)
    {
        if (value < 1000)
            EXPECT_EQ(value, nextFirst++);
        else
            EXPECT_EQ(value, nextSecond++);
    }
}

TEST(SerialExecutor, DrainWaitsForEveryEarlierTask)
{
    SerialExecutor executor;
    executor.drain(); // nothing posted yet
    int done = 0;
    for (int i = 0; i < 50; ++i)
        executor.post(
            [&done]
            {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++done;
            });
    executor.drain();
    EXPECT_EQ(done, 50);
}

TEST(SerialExecutor, TaskThatThrowsDoesNotStopTheWorker)
{
    SerialExecutor executor;
    bool after = false;
    executor.post([] { throw std::runtime_error("task failed"); });
    // Not derived from std::exception, so only a catch-all handler in the worker can hold it.
    executor.post([] { throw 42; });
    executor.post([&after] { after = true; });
    executor.drain();
    EXPECT_TRUE(after);
}

TEST(SerialExecutor, TasksPostedBeforeDestructionStillRun)
{
    std::atomic<int> ran{0};
    std::thread::id worker;
    {
        // Leaving this block destroys the executor from outside its worker, which runs the queue
        // empty and joins. Both variables can then be read.
        SerialExecutor executor;
        executor.post([&] { worker = std::this_thread::get_id(); });
        for (int i = 0; i < 20; ++i)
            executor.post([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 20);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialExecutor, DrainFromATaskDoesNotWaitForItself)
{
    SerialExecutor executor;
    bool drained = false;
    executor.post(
        [&]
        {
            // On the worker, drain() runs its empty task directly; queued, it would wait behind
            // the very task that is waiting.
            executor.drain();
            drained = true;
        });
    executor.drain();
    EXPECT_TRUE(drained);
}

TEST(SerialExecutor, RunAndWaitRunsOnTheWorkerAndAtOnceFromATask)
{
    SerialExecutor executor("named worker");
    std::thread::id ranOn;
    bool inner = false;
    executor.runAndWait(
        [&]
        {
            ranOn = std::this_thread::get_id();
            EXPECT_TRUE(executor.isOnWorkerThread());
            // Runs inside the outer task, so inner is already set when the outer runAndWait()
            // returns.
            executor.runAndWait([&] { inner = true; });
        });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(inner);
    EXPECT_FALSE(executor.isOnWorkerThread());
}

TEST(SerialExecutor, StopDropsWhatIsQueuedAndReleasesItsWaiters)
{
    SerialExecutor executor;
    std::promise<void> release;
    auto gate = release.get_future().share();
    // Posted before either thread exists, so it is first in the queue and keeps the worker busy
    // until release is set.
    executor.post([gate] { gate.wait(); });
    std::atomic<bool> dropped{true};
    std::thread waiter([&] { executor.runAndWait([&] { dropped = false; }); });
    // stop() empties the queue first and then blocks until the gate task ends. If it comes before
    // the waiter's post, that post drops the task at once, so the waiter is released in either
    // order.
    std::thread stopper([&] { executor.stop(); });
    // The running task holds the worker, so the waiter can only be let go by
    // the stop dropping its task: a dropped task does not leave its waiter waiting.
    waiter.join();
    release.set_value();
    stopper.join();
    // Posting after the stop drops the task, and drain() returns because its own task is dropped
    // too.
    executor.post([&] { dropped = false; });
    executor.drain();
    EXPECT_TRUE(dropped.load());
}

TEST(SerialExecutor, DestroyedByItsOwnTaskEndsCleanly)
{
    auto executor = std::make_unique<SerialExecutor>();
    std::promise<void> done;
    executor->post(
        [&]
        {
            // The destructor sees that it is on the worker, so it drops the queue and detaches the
            // thread instead of joining. The running task was moved out of the queue beforehand,
            // so its captures are still there for the next line.
            executor.reset();
            done.set_value();
        });
    EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
