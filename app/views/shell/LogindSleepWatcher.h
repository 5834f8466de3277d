#pragma once

#include "norvik/WorkerThread.h"

#include <functional>
#include <memory>
#include <string>

namespace sdbus
{
class IConnection;
class IProxy;
} // namespace sdbus

// The system's sleep and wake on Linux: logind's PrepareForSleep signal
// (true before the system sleeps, false after it woke). The handler runs on
// the watcher's thread ("LogindSleepWatcher::run()").
class LogindSleepWatcher
{
public:
    using Handler = std::function<void(bool goingToSleep)>;

    // An empty bus address means the system bus. Watches nothing when the bus
    // cannot be reached (see getProblem).
    explicit LogindSleepWatcher(Handler handler, const std::string& busAddress = {});
    ~LogindSleepWatcher();

    LogindSleepWatcher(const LogindSleepWatcher&) = delete;
    LogindSleepWatcher& operator=(const LogindSleepWatcher&) = delete;

    bool isWatching() const { return thread != nullptr; }
    const std::string& getProblem() const { return problem; }

private:
    Handler onSleep;
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> proxy;
    std::unique_ptr<norvik::WorkerThread> thread;
    std::string problem;
};
