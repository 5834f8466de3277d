#pragma once

#include "norvik/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace norvik
{

// Runs posted tasks one at a time on a named worker thread of its own, in
// posting order. The worker starts with the executor and ends with it; tasks
// already posted when it is destroyed still run first, unless it is stopped
// or destroyed from one of its own tasks. An exception thrown by a task is
// dropped; a task's captures are released on the worker before the next task.
class SerialExecutor
{
public:
    explicit SerialExecutor(std::string threadName = "norvik::SerialExecutor");
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Callable from any thread; dropped once the executor is stopped.
    void post(std::function<void()> task);

    // Returns once every task posted before the call has run or been dropped.
    // From a task it returns at once: the worker would wait for itself.
    void drain();

    // Runs the task on the worker and returns when it ran or was dropped; on
    // the worker itself it runs at once.
    void runAndWait(std::function<void()> task);

    bool isOnWorkerThread() const;

    // Runs nothing more: tasks not yet started are dropped. Returns when the
    // task running ends (at once on the worker itself).
    void stop();

private:
    // Shared with the worker, which may outlive an executor destroyed by one of its tasks.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        bool ending = false;   // end once the queue is empty
        bool dropping = false; // run nothing more
        std::thread::id worker;
    };
    static void runTasks(State& state);

    const std::shared_ptr<State> state = std::make_shared<State>();
    WorkerThread worker;
};

} // namespace norvik
