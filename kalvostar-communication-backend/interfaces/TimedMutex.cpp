/*
 * Implements a recursive lock that is taken by repeated try_lock, with the time read and the
 * sleeps made through a norvik::Clock. TimedMutexLock records whether the attempt succeeded and
 * unlocks only then.
 */
#include "interfaces/TimedMutex.h"

#include <juce_core/juce_core.h>

namespace norvik::kalvostar
{

class TimedMutex::TimingClock final : public norvik::Clock
{
public:
    explicit TimingClock(Timing t) : timing(std::move(t)) {}

    SteadyTime now() const override { return timing.now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::nanoseconds duration) override
    {
        // Rounded up, so a wait below one millisecond does not become a sleep of 0.
        timing.sleep(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(duration).count()));
    }

private:
    Timing timing;
};

TimedMutex::TimedMutex(norvik::Clock& c) : clock(c) {}

// ownClock is declared before clock, so it exists when the reference is bound to it.
TimedMutex::TimedMutex(Timing t) : ownClock(std::make_unique<TimingClock>(std::move(t))), clock(*ownClock) {}

TimedMutex::~TimedMutex() = default;

bool TimedMutex::tryLock()
{
    if (abort.load())
        return mutex.try_lock();

    const auto start = clock.now();
    for (;;)
    {
        if (mutex.try_lock())
            return true;
        if (abort.load())
            return false;
        // Checked after a failed attempt, so with exact 3 ms sleeps the wait ends at 2001 ms.
        if (clock.now() - start > limit)
            return false;
        clock.sleepFor(std::chrono::milliseconds(retryMs));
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
