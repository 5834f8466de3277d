/*
 * Turns three quit signals into ordinary calls on one thread. blockQuitSignals() keeps them
 * pending instead of ending the process, and the watcher's thread reads them from a signalfd and
 * hands each number to the handler. An eventfd wakes that thread when the destructor wants it
 * gone.
 */
#include "views/shell/QuitSignals.h"

#include "views/shell/PollWait.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <mutex>

namespace
{
sigset_t quitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

sigset_t maskBeforeBlocking;

// A started installer or browser must still end on SIGTERM: the child of a
// fork goes back to the mask the program started with.
void restoreMaskInChild() { pthread_sigmask(SIG_SETMASK, &maskBeforeBlocking, nullptr); }
} // namespace

void blockQuitSignals()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The old mask is saved before the fork handler is registered, so a child
                       // cannot restore a mask that was not yet filled in.
                       const auto set = quitSignals();
                       pthread_sigmask(SIG_BLOCK, &set, &maskBeforeBlocking);
                       pthread_atfork(nullptr, nullptr, restoreMaskInChild);
                   });
}

bool quitSignalsBlocked()
{
    sigset_t current;
    // With a null new set the call changes nothing and only reports the current mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &current);
    return sigismember(&current, SIGTERM) == 1 && sigismember(&current, SIGINT) == 1 &&
           sigismember(&current, SIGHUP) == 1;
}

QuitSignalWatcher::QuitSignalWatcher(Handler onQuitSignal) : handler(std::move(onQuitSignal))
{
    const auto set = quitSignals();
    // Non-blocking, because run() reads until nothing is left; a blocking read would hang there,
    // out of reach of the eventfd.
    signalDescriptor = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The destructor closes whichever of the two was opened.
    if (signalDescriptor < 0 || wakeDescriptor < 0)
        return;
    thread = std::make_unique<norvik::WorkerThread>("QuitSignalWatcher::run()",
                                                    [this](norvik::WorkerThread& self) { run(self); });
    thread->start();
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (thread != nullptr)
    {
        thread->signalStop();
        // An eventfd takes writes of eight bytes, and a count above zero makes it readable, which
        // ends the wait in run().
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeDescriptor, &one, sizeof(one));
        thread->stop();
        thread.reset();
    }
    for (const int fd : {signalDescriptor, wakeDescriptor})
        if (fd >= 0)
            ::close(fd);
}

void QuitSignalWatcher::run(norvik::WorkerThread& self)
{
    // Should a caller have made the watcher without blocking first, this
    // thread at least never takes the signals' default action itself.
    const auto set = quitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    while (!self.shouldStop())
    {
        if (waitReadableOrWoken(signalDescriptor, wakeDescriptor) != PollWake::ready)
            return;
        signalfd_siginfo info{};
        // One wake can cover several signals: with SIGINT and SIGTERM both pending, the handler
        // runs twice, then the read fails with EAGAIN and the wait starts again.
        while (::read(signalDescriptor, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info)))
            if (handler)
                handler(static_cast<int>(info.ssi_signo));
    }
}
