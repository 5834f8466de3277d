#pragma once

#include "norvik/WorkerThread.h"

#include <functional>
#include <memory>

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C, a service manager's
// stop) end the program through its normal quit, so the shutdown runs: the
// three signals are blocked in every thread and waited for on one thread of
// their own. No JUCE call happens inside a signal handler; there is none.

// Blocks the three signals in the calling thread and so in every thread it
// starts later. Call first thing in main, before any thread exists. Processes
// started later with fork get the signal mask that was there before.
void blockQuitSignals();

// True when the calling thread has all three signals blocked.
bool quitSignalsBlocked();

// Waits for the three signals on the thread "QuitSignalWatcher::run()" and
// calls onQuitSignal there with the signal's number for each one received.
// Only signals blocked in every thread reach it (see blockQuitSignals).
class QuitSignalWatcher
{
public:
    using Handler = std::function<void(int signalNumber)>;

    explicit QuitSignalWatcher(Handler onQuitSignal);
    // Stops and joins the thread; signals that arrive later stay pending.
    ~QuitSignalWatcher();

    QuitSignalWatcher(const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

    // False when the signal descriptor could not be made.
    bool isWatching() const { return thread != nullptr; }

private:
    void run(norvik::WorkerThread& self);

    Handler handler;
    int signalDescriptor = -1;
    int wakeDescriptor = -1;
    std::unique_ptr<norvik::WorkerThread> thread;
};
