#include "devices/SerialExecutor.h"

#include <chrono>
#include <future>
#include <thread>

namespace norvik
{

SerialExecutor::SerialExecutor() : worker("norvik::SerialExecutor", [this](WorkerThread& self) { run(self); })
{
    worker.start();
}

SerialExecutor::~SerialExecutor() { worker.stop(); }

void SerialExecutor::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(queueLock);
        tasks.push_back(std::move(task));
    }
    worker.wake();
}

void SerialExecutor::drain()
{
    if (workerId.load() == std::this_thread::get_id())
        return;
    std::promise<void> done;
    auto finished = done.get_future();
    post([&done] { done.set_value(); });
    finished.wait();
}

void SerialExecutor::run(WorkerThread& self)
{
    workerId = std::this_thread::get_id();
    std::unique_lock lock(queueLock);
    for (;;)
    {
        while (!tasks.empty())
        {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            try
            {
                task();
            }
            catch (...)
            {
            }
            lock.lock();
            // The task's captures go here, under the lock: a device released
            // this way is destroyed on the worker and must not post again.
            task = nullptr;
        }
        // Stop is checked only with the queue empty, so posted tasks still run.
        if (self.shouldStop())
            return;
        lock.unlock();
        // A post() or a stop between the check above and this wait is not
        // lost: both leave a flag that ends the wait at once.
        self.waitFor(std::chrono::hours(1));
        lock.lock();
    }
}

} // namespace norvik
