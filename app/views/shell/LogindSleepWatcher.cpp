/*
 * Turns logind's PrepareForSleep signal into calls of the handler. The constructor connects and
 * registers before it starts the thread that runs the bus event loop; the destructor ends the loop
 * and joins that thread before it drops the proxy and connection.
 */
#include "views/shell/LogindSleepWatcher.h"

#include <sdbus-c++/sdbus-c++.h>

namespace
{
constexpr const char* service = "org.freedesktop.login1";
constexpr const char* objectPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
} // namespace

LogindSleepWatcher::LogindSleepWatcher(Handler handler, const std::string& busAddress) : onSleep(std::move(handler))
{
    try
    {
        connection = busAddress.empty() ? sdbus::createSystemBusConnection()
                                        : sdbus::createSessionBusConnectionWithAddress(busAddress);
        proxy = sdbus::createProxy(*connection, service, objectPath);
        proxy->uponSignal("PrepareForSleep")
            .onInterface(managerInterface)
            .call(
                [this](bool goingToSleep)
                {
                    if (onSleep)
                        onSleep(goingToSleep);
                });
        proxy->finishRegistration();
    }
    catch (const sdbus::Error& e)
    {
        // The error text is all that remains of a failed set-up; with no thread made, isWatching()
        // stays false.
        problem = e.getName() + ": " + e.getMessage();
        proxy.reset();
        connection.reset();
        return;
    }

    thread = std::make_unique<norvik::WorkerThread>("LogindSleepWatcher::run()",
                                                    [this](norvik::WorkerThread&) { connection->enterEventLoop(); });
    thread->start();
}

LogindSleepWatcher::~LogindSleepWatcher()
{
    if (thread != nullptr)
    {
        thread->signalStop();
        // The event loop does not look at the thread's stop flag, so it must be told to return, or
        // the join would wait on it.
        connection->leaveEventLoop();
        thread->stop();
        thread.reset();
    }
    proxy.reset();
    connection.reset();
}
