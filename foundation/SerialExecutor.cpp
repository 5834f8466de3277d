#include "norvik/SerialExecutor.h"

#include <future>

namespace norvik
{

SerialExecutor::SerialExecutor(std::string threadName)
    : worker(std::move(threadName), [s = state](WorkerThread&) { runTasks(*s); })
{
    worker.start();
}

SerialExecutor::~SerialExecutor()
{
    if (isOnWorkerThread())
    {
        // The tasks still queued may reach what is going with this executor.
        stop();
        return;
    }
    {
        const std::lock_guard lock(state->mutex);
        state->ending = true;
    }
    state->changed.notify_all();
    worker.stop();
}

void SerialExecutor::runTasks(State& s)
{
    std::unique_lock lock(s.mutex);
    s.worker = std::this_thread::get_id();
    for (;;)
    {
        s.changed.wait(lock, [&] { return s.dropping || s.ending || !s.tasks.empty(); });
        if (s.dropping || s.tasks.empty())
            return;
        auto task = std::move(s.tasks.front());
        s.tasks.pop_front();
        lock.unlock();
        try
        {
            task();
        }
        catch (...)
        {
            // A failing task must not end the thread that runs the others.
        }
        // Its captures go here, without the lock: what they release may post again.
        task = nullptr;
        lock.lock();
    }
}

void SerialExecutor::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(state->mutex);
        if (!state->dropping)
        {
            state->tasks.push_back(std::move(task));
            state->changed.notify_all();
            return;
        }
    }
    // Dropped outside the lock; a waiter on it is released by its broken promise.
    task = nullptr;
}

void SerialExecutor::drain()
{
    runAndWait([] {});
}

void SerialExecutor::runAndWait(std::function<void()> task)
{
    if (isOnWorkerThread())
    {
        task();
        return;
    }
    // The promise lives in the task: a task dropped unrun releases the wait too.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post(
        [task = std::move(task), done = std::move(done)]
        {
            task();
            done->set_value();
        });
    finished.wait();
}

bool SerialExecutor::isOnWorkerThread() const
{
    const std::lock_guard lock(state->mutex);
    return state->worker == std::this_thread::get_id();
}

void SerialExecutor::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(state->mutex);
        state->dropping = true;
        dropped.swap(state->tasks);
    }
    state->changed.notify_all();
    dropped.clear();
    worker.stop();
}

} // namespace norvik
