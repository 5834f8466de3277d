#pragma once

// A message bus of a test's own: a dbus-daemon child process started with the
// object and ended with it. The machine's buses are never touched.

#include <sys/types.h>

#include <string>

namespace norvik::testing
{

class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return busAddress; }

private:
    pid_t pid = -1;
    std::string busAddress;
};

} // namespace norvik::testing
