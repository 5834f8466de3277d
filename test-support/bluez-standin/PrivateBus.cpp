/*
 * Spawns a dbus-daemon child with its standard output on a pipe, reads the pipe until one full
 * line has come and keeps that line as the bus address; the destructor ends the child and collects
 * it.
 */
#include "bluez-standin/PrivateBus.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace norvik::testing
{

namespace
{
// How long the daemon may take to print its address.
constexpr int startPatienceMs = 10000;
} // namespace

PrivateBus::PrivateBus()
{
    int out[2];
    if (pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::array<char*, 6> argv{const_cast<char*>("dbus-daemon"),     const_cast<char*>("--session"),
                              const_cast<char*>("--nofork"),        const_cast<char*>("--nopidfile"),
                              const_cast<char*>("--print-address"), nullptr};
    const int spawned = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end gone, a daemon that exits early shows up as end of file in read,
    // instead of a wait for the full patience.
    close(out[1]);
    if (spawned != 0)
    {
        pid = -1;
        close(out[0]);
        return;
    }
    // The address is the first line the daemon prints.
    std::string line;
    pollfd readable{out[0], POLLIN, 0};
    // The line may come in pieces, and the patience starts afresh for each.
    while (line.find('\n') == std::string::npos && poll(&readable, 1, startPatienceMs) > 0)
    {
        char buffer[256];
        const auto n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (const auto end = line.find('\n'); end != std::string::npos)
        busAddress = line.substr(0, end);
}

PrivateBus::~PrivateBus()
{
    // kill with a pid of -1 would signal every process the user may signal, so nothing is sent
    // when no child was started.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace norvik::testing
