#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace norvik
{

// One named, owned thread: start() returns once the thread runs, stop()
// signals and joins, the destructor stops. An exception escaping the body is
// logged with the thread's name and ends only that thread. Destroyed from its
// own body (a one-shot thread that drops its owner) it detaches; the body must
// then not touch its WorkerThread again.
class WorkerThread
{
public:
    // The body runs once; a looping body checks shouldStop() or waits with waitFor().
    using Body = std::function<void(WorkerThread& self)>;

    WorkerThread(std::string name, Body body);
    ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread and waits until it runs; false when it was already running.
    bool start();
    // Asks the body to end without waiting for it.
    void signalStop();
    // Signals and joins. Called from the thread itself it only signals.
    void stop();

    bool isRunning() const;
    const std::string& getName() const { return name; }

    // For the body: true once stop was asked.
    bool shouldStop() const;
    // For the body: waits up to `duration` or until stop or wake(); false when stop was asked.
    bool waitFor(std::chrono::nanoseconds duration);
    // Ends a waitFor() early without stopping, e.g. when new work arrived.
    void wake();

private:
    // What the running thread still needs after its owner may be gone.
    struct State
    {
        std::mutex mutex;
        std::condition_variable signal;
        bool stopRequested = false;
        bool woken = false;
        bool running = false;
        bool started = false;    // start handshake: the thread runs
        bool handedOver = false; // start handshake: the owner stored the thread
    };

    static void run(const std::shared_ptr<State>& state, const std::string& name, const Body& body, WorkerThread* self);

    const std::string name;
    Body body;
    std::thread thread;
    std::shared_ptr<State> state = std::make_shared<State>();
};

// Gives the calling thread its name as the system shows it (cut to 15 bytes on Linux).
void setCurrentThreadName(const std::string& name);

} // namespace norvik
