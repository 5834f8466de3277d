#pragma once

#include "norvik/WorkerThread.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace norvik
{

// Runs posted tasks one at a time on a worker thread of its own, in posting
// order. The worker starts with the executor and ends with it; tasks already
// posted when it is destroyed still run first.
class SerialExecutor
{
public:
    SerialExecutor();
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Callable from any thread. An exception thrown by the task is dropped.
    void post(std::function<void()> task);

    // Returns once every task posted before the call has run. Never call it
    // from a task: the worker would wait for itself (it returns at once there).
    void drain();

private:
    void run(WorkerThread& self);

    std::mutex queueLock;
    std::deque<std::function<void()>> tasks;
    std::atomic<std::thread::id> workerId;
    WorkerThread worker;
};

} // namespace norvik
