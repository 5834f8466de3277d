#include "norvik/WorkerThread.h"

#include <juce_core/juce_core.h>

#include <pthread.h>

namespace norvik
{

void setCurrentThreadName(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

WorkerThread::WorkerThread(std::string threadName, Body threadBody)
    : name(std::move(threadName)), body(std::move(threadBody))
{
}

WorkerThread::~WorkerThread() { stop(); }

bool WorkerThread::start()
{
    std::unique_lock lock(mutex);
    if (running || thread.joinable())
    {
        if (running)
            return false;
        // A body that ended by itself left its thread to join.
        lock.unlock();
        thread.join();
        lock.lock();
    }
    stopRequested = false;
    woken = false;
    running = true;
    bool started = false;
    thread = std::thread(
        [this, &started]
        {
            {
                const std::lock_guard inner(mutex);
                started = true;
            }
            signal.notify_all();
            run();
        });
    signal.wait(lock, [&] { return started; });
    return true;
}

void WorkerThread::run()
{
    setCurrentThreadName(name);
    try
    {
        body(*this);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog("Thread \"" + juce::String(name) + "\" ended by an exception: " + e.what());
    }
    catch (...)
    {
        juce::Logger::writeToLog("Thread \"" + juce::String(name) + "\" ended by an unknown exception");
    }
    const std::lock_guard lock(mutex);
    running = false;
}

void WorkerThread::signalStop()
{
    {
        const std::lock_guard lock(mutex);
        stopRequested = true;
    }
    signal.notify_all();
}

void WorkerThread::stop()
{
    signalStop();
    if (thread.joinable())
    {
        if (thread.get_id() == std::this_thread::get_id())
            return;
        thread.join();
    }
}

bool WorkerThread::isRunning() const
{
    const std::lock_guard lock(mutex);
    return running;
}

bool WorkerThread::shouldStop() const
{
    const std::lock_guard lock(mutex);
    return stopRequested;
}

bool WorkerThread::waitFor(std::chrono::nanoseconds duration)
{
    std::unique_lock lock(mutex);
    signal.wait_for(lock, duration, [this] { return stopRequested || woken; });
    woken = false;
    return !stopRequested;
}

void WorkerThread::wake()
{
    {
        const std::lock_guard lock(mutex);
        woken = true;
    }
    signal.notify_all();
}

} // namespace norvik
