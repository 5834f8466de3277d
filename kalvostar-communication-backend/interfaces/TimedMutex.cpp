#include "interfaces/TimedMutex.h"

#include <juce_core/juce_core.h>

namespace norvik::kalvostar
{

TimedMutex::TimedMutex()
    : TimedMutex(Timing{[] { return std::chrono::steady_clock::now(); },
                        [](int milliseconds) { juce::Thread::sleep(milliseconds); }})
{
}

TimedMutex::TimedMutex(Timing t) : timing(std::move(t)) {}

bool TimedMutex::tryLock()
{
    if (abort.load())
        return mutex.try_lock();

    const auto start = timing.now();
    for (;;)
    {
        if (mutex.try_lock())
            return true;
        if (abort.load())
            return false;
        if (timing.now() - start > limit)
            return false;
        timing.sleep(retryMs);
    }
}

void TimedMutex::unlock() { mutex.unlock(); }

//==============================================================================
TimedMutexLock::TimedMutexLock(TimedMutex& m) : mutex(m), isLocked(m.tryLock()) {}

TimedMutexLock::~TimedMutexLock()
{
    if (isLocked)
        mutex.unlock();
}

} // namespace norvik::kalvostar
