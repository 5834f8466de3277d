#pragma once

#include "norvik/Clock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace norvik::kalvostar
{

// The backend's lock: a recursive mutex taken by polling, so that a waiter
// gives up after 2 s or as soon as the owner sets `abort`.
class TimedMutex
{
public:
    static constexpr std::chrono::nanoseconds limit{2'000'000'000};
    static constexpr int retryMs = 3;

    // The clock times the wait and sleeps between attempts (a manual clock in tests).
    explicit TimedMutex(norvik::Clock& clock = norvik::systemClock());

    // A clock given as two functions, for callers that have no norvik::Clock.
    struct Timing
    {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(int milliseconds)> sleep;
    };
    explicit TimedMutex(Timing timing);
    ~TimedMutex();
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    // One attempt when aborted; otherwise attempts 3 ms apart until entered,
    // aborted, or more than 2 s have passed.
    bool tryLock();
    // Leaves the section only: a waiter on another thread keeps waiting.
    void unlock();

    std::atomic<bool> abort{false};

private:
    class TimingClock;

    std::recursive_mutex mutex;
    std::unique_ptr<TimingClock> ownClock;
    norvik::Clock& clock;
};

// Scoped holder; check isLocked before touching what the mutex guards.
class TimedMutexLock
{
public:
    explicit TimedMutexLock(TimedMutex& mutex);
    ~TimedMutexLock();
    TimedMutexLock(const TimedMutexLock&) = delete;
    TimedMutexLock& operator=(const TimedMutexLock&) = delete;

    bool locked() const noexcept { return isLocked; }
    explicit operator bool() const noexcept { return isLocked; }

private:
    TimedMutex& mutex;
    bool isLocked = false;
};

} // namespace norvik::kalvostar
