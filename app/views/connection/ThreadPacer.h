#pragma once

#include "norvik/WorkerThread.h"

#include <chrono>

// How the connection threads wait between their turns. The real pacer waits
// on the thread's own signal, so a stop request ends the wait at once; tests
// put in one that records the waits and lets each turn go on their word.
class ThreadPacer
{
public:
    virtual ~ThreadPacer() = default;

    // Waits `duration` or until `thread` is asked to stop; false when asked to stop.
    virtual bool pause(norvik::WorkerThread& thread, std::chrono::milliseconds duration) = 0;

    static ThreadPacer& real();
};
