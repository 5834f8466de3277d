/*
 * Runs one body on one named thread and manages its start, stop and wake-ups. All flags sit in a
 * State guarded by one mutex and shared by owner and thread, so the thread can finish even after
 * its body destroyed the owner. start() and the new thread shake hands through that State, and
 * waitFor() uses the same condition variable, which is why each wait has a predicate.
 */
#include "norvik/WorkerThread.h"

#include <juce_core/juce_core.h>

#include <pthread.h>

namespace norvik
{

// Linux allows 16 bytes with the closing zero; a longer name would be refused, not cut.
void setCurrentThreadName(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

WorkerThread::WorkerThread(std::string threadName, Body threadBody)
    : name(std::move(threadName)), body(std::move(threadBody))
{
}

WorkerThread::~WorkerThread()
{
    // A thread cannot join itself, and destroying a std::thread that is still joinable ends the
    // program, so it is detached.
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id())
    {
        signalStop();
        thread.detach();
        return;
    }
    stop();
}

bool WorkerThread::start()
{
    std::unique_lock lock(state->mutex);
    if (state->running)
        return false;
    // Assigning to a std::thread that is still joinable would end the program.
    if (thread.joinable())
    {
        // A body that ended by itself left its thread to join.
        lock.unlock();
        thread.join();
        lock.lock();
    }
    state->stopRequested = false;
    state->woken = false;
    state->running = true;
    state->started = false;
    state->handedOver = false;
    thread = std::thread(
        [this, keep = state, threadName = name, threadBody = body]
        {
            {
                std::unique_lock inner(keep->mutex);
                keep->started = true;
                keep->signal.notify_all();
                // The body may destroy the owner: not before start() has stored the thread.
                keep->signal.wait(inner, [&] { return keep->handedOver; });
            }
            run(keep, threadName, threadBody, this);
        });
    // The wait releases the mutex the new thread needs to report in. By then the assignment to
    // thread is done, so the body may be let go.
    state->signal.wait(lock, [this] { return state->started; });
    state->handedOver = true;
    state->signal.notify_all();
    return true;
}

void WorkerThread::run(const std::shared_ptr<State>& state, const std::string& name, const Body& body,
                       WorkerThread* self)
{
    // Name, body and state are the thread's own copies: the body may destroy its owner.
    setCurrentThreadName(name);
    try
    {
        body(*self);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog("Thread \"" + juce::String(name) + "\" ended by an exception: " + e.what());
    }
    catch (...)
    {
        juce::Logger::writeToLog("Thread \"" + juce::String(name) + "\" ended by an unknown exception");
    }
    // Goes through the shared State, as self may be gone by now.
    const std::lock_guard lock(state->mutex);
    state->running = false;
}

void WorkerThread::signalStop()
{
    {
        const std::lock_guard lock(state->mutex);
        state->stopRequested = true;
    }
    state->signal.notify_all();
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
    const std::lock_guard lock(state->mutex);
    return state->running;
}

bool WorkerThread::shouldStop() const
{
    const std::lock_guard lock(state->mutex);
    return state->stopRequested;
}

bool WorkerThread::waitFor(std::chrono::nanoseconds duration)
{
    std::unique_lock lock(state->mutex);
    // A wake() made before this call still counts: woken stays set until a wait uses it up. A stop
    // request is not used up, so later waits return false at once until the next start().
    state->signal.wait_for(lock, duration, [this] { return state->stopRequested || state->woken; });
    state->woken = false;
    return !state->stopRequested;
}

void WorkerThread::wake()
{
    {
        const std::lock_guard lock(state->mutex);
        state->woken = true;
    }
    state->signal.notify_all();
}

} // namespace norvik
