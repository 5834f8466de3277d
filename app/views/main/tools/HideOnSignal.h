#pragma once
// The measuring script's hand on the window: SIGUSR1 hides it as the tray's
// "Hide window" does, SIGUSR2 shows it again. The signal handler only writes
// to a pipe; a thread that sleeps in read() hands the change to the message
// thread, so nothing polls while the program idles.

#include <juce_events/juce_events.h>

#include <csignal>
#include <functional>
#include <thread>

#include <unistd.h>

class HideOnSignal
{
public:
    explicit HideOnSignal(std::function<void(bool hidden)> applyOnMessageThread)
        : apply(std::move(applyOnMessageThread))
    {
        if (::pipe(fds) != 0)
            return;
        writeEnd() = fds[1];
        std::signal(SIGUSR1, [](int) { notify('h'); });
        std::signal(SIGUSR2, [](int) { notify('s'); });
        reader = std::thread(
            [this]
            {
                char c = 0;
                while (::read(fds[0], &c, 1) == 1 && c != 'q')
                    juce::MessageManager::callAsync([this, hidden = c == 'h'] { apply(hidden); });
            });
    }

    ~HideOnSignal()
    {
        std::signal(SIGUSR1, SIG_DFL);
        std::signal(SIGUSR2, SIG_DFL);
        if (reader.joinable())
        {
            notify('q');
            reader.join();
        }
        writeEnd() = -1;
        ::close(fds[0]);
        ::close(fds[1]);
    }

    HideOnSignal(const HideOnSignal&) = delete;
    HideOnSignal& operator=(const HideOnSignal&) = delete;

private:
    static int& writeEnd()
    {
        static int fd = -1;
        return fd;
    }
    static void notify(char c)
    {
        if (writeEnd() >= 0) [[maybe_unused]]
            const auto written = ::write(writeEnd(), &c, 1);
    }

    std::function<void(bool)> apply;
    int fds[2] = {-1, -1};
    std::thread reader;
};
