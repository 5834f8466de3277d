#pragma once

#include "norvik/WorkerThread.h"

#include <functional>
#include <memory>
#include <string>

namespace norvik::kalvostar
{

// Owner of the threads that no object can own because they may outlive the
// object that started them (an asynchronous connect whose device goes away,
// an upload thread whose device is destroyed on that very thread). Each runs
// once; it is joined after it has ended, by a later launch or adopt, or when
// the program ends.
class OneShotThreads
{
public:
    // Starts a named thread that runs `job` once.
    static void launch(std::string name, std::function<void()> job);

    // Takes over an object that runs a thread and is being dropped while that
    // thread may still run (or is the calling thread). It is destroyed once
    // `isRunning` has turned false.
    template <typename T>
    static void adopt(std::unique_ptr<T> object)
    {
        auto* raw = object.get();
        adoptRunning(std::shared_ptr<void>(std::move(object)), [raw] { return raw->isRunning(); });
    }

private:
    static void adoptRunning(std::shared_ptr<void> object, std::function<bool()> isRunning);
};

} // namespace norvik::kalvostar
