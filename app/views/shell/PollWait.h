#pragma once

#include <poll.h>

#include <cerrno>

// What a worker that sleeps on a descriptor until there is work or until its
// owner wakes it through a second descriptor was woken by.
enum class PollWake
{
    ready,
    woken,
    failed,
};

// Waits, without time limit, until `descriptor` or `wakeDescriptor` can be read.
inline PollWake waitReadableOrWoken(int descriptor, int wakeDescriptor)
{
    for (;;)
    {
        pollfd waits[2] = {{descriptor, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return PollWake::failed;
        }
        if ((waits[1].revents & POLLIN) != 0)
            return PollWake::woken;
        if ((waits[0].revents & POLLIN) != 0)
            return PollWake::ready;
    }
}
