/*
 * Keeps one copy of the program per folder and lets a later one pass its command line to the
 * first. claimOrHandOver() tries a lock on a file in the folder: the copy that gets it listens on
 * a local socket, and one that does not sends its command line there. The receiver runs on the
 * channel's own thread, so it must hand work for the user interface over to the message thread.
 * prepareWritableFolder() comes before the lock and supplies the reason when the folder is
 * unusable.
 */
#include "views/shell/SingleInstance.h"

#include "files/Platform.h"
#include "views/shell/PollWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

UserInterProcessLock::UserInterProcessLock(juce::File folder, const juce::String& name)
    : lockFile(folder.getChildFile(".lock-" + juce::File::createLegalFileName(name)))
{
}

UserInterProcessLock::~UserInterProcessLock() { exit(); }

bool UserInterProcessLock::enter(int timeOutMilliseconds)
{
    // Entering twice counts as once: a single exit() frees the lock.
    if (handle >= 0)
        return true;
    // This also clears an older problem, so a failed enter() with an empty problem means that
    // someone else holds the lock.
    problem = prepareWritableFolder(lockFile.getParentDirectory());
    if (problem.isNotEmpty())
        return false;
    // Never through a link: its target, wherever it points, is not made or locked.
    const int fd =
        ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        problem = "cannot open " + lockFile.getFullPathName() + ": " + juce::String(std::strerror(errno));
        return false;
    }
    struct stat info = {};
    // Opening can succeed on a device or FIFO too. The check asks the open descriptor, not the
    // path, so what is checked is what gets locked.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        problem = lockFile.getFullPathName() + " is not a file";
        ::close(fd);
        return false;
    }

    // A negative limit counts as 0, which gives a single try.
    const auto end =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(juce::jmax(0, timeOutMilliseconds));
    for (;;)
    {
        // The kernel drops the lock when the process ends, even after a crash, so a leftover file
        // does not block the next start.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            handle = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            problem = "cannot lock " + lockFile.getFullPathName() + ": " + juce::String(std::strerror(errno));
            break;
        }
        if (timeOutMilliseconds == 0 || juce::Time::getMillisecondCounter() >= end)
            break;
        juce::Thread::sleep(10);
    }
    ::close(fd);
    return false;
}

void UserInterProcessLock::exit()
{
    if (handle < 0)
        return;
    ::flock(handle, LOCK_UN);
    ::close(handle);
    // The file stays on disk: were it deleted, one process could hold the old file while another
    // locks a new one of the same name.
    handle = -1;
}

namespace
{
// An abstract socket address (no file): "\0" + the channel's name.
socklen_t channelAddress(const juce::String& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The name is a full path and may not fit in sun_path; as a hash it takes at most 7 + 16 = 23
    // characters.
    const auto text = "norvik-" + juce::String::toHexString(name.hashCode64());
    const auto* utf8 = text.toRawUTF8();
    const auto length = std::min(std::strlen(utf8), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, utf8, length);
    // The length is part of an abstract address, trailing zeros included, so listener and sender
    // must both get it from here.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

void closeIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Makes a repeated call harmless, as when stop() runs again from the destructor.
    fd = -1;
}
} // namespace

InstanceChannel::InstanceChannel(juce::String channelName) : name(std::move(channelName)) {}

InstanceChannel::~InstanceChannel() { stop(); }

bool InstanceChannel::listen(Receiver receiver)
{
    stop();
    listenSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket < 0)
        return false;
    sockaddr_un address;
    const auto length = channelAddress(name, address);
    // Binding fails while another process holds the name; stop() then closes what was opened so
    // far.
    if (::bind(listenSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listenSocket, 4) != 0 ||
        ::pipe2(wakePipe, O_CLOEXEC) != 0)
    {
        stop();
        return false;
    }
    // Set before the thread starts, because that thread reads it without a lock.
    onMessage = std::move(receiver);
    thread = std::make_unique<norvik::WorkerThread>("InstanceChannel::run()",
                                                    [this](norvik::WorkerThread& self) { run(self); });
    thread->start();
    return true;
}

void InstanceChannel::stop()
{
    if (thread != nullptr)
    {
        // Flag, wake-up, join, and only then the closing: a descriptor closed earlier could be
        // reused while the thread still waits on it.
        thread->signalStop();
        if (wakePipe[1] >= 0)
        {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
        }
        thread->stop();
        thread.reset();
    }
    closeIfOpen(listenSocket);
    closeIfOpen(wakePipe[0]);
    closeIfOpen(wakePipe[1]);
}

void InstanceChannel::run(norvik::WorkerThread& self)
{
    while (!self.shouldStop())
    {
        if (waitReadableOrWoken(listenSocket, wakePipe[0]) != PollWake::ready)
            return;
        const int connection = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        // The caller may have gone between the wait and the accept; the next one is still served.
        if (connection < 0)
            continue;
        serveOne(connection);
        ::close(connection);
    }
}

void InstanceChannel::serveOne(int connection)
{
    // Another user's process could reach an abstract socket: only our own user is heard.
    ucred peer{};
    socklen_t peerLength = sizeof(peer);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::getuid())
        return;

    juce::MemoryBlock received;
    char buffer[512];
    // One second for the whole message, not for each read: after 300 ms the next poll waits at
    // most 700.
    const auto deadline = juce::Time::getMillisecondCounter() + 1000;
    while (received.getSize() < static_cast<size_t>(maxMessageBytes))
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return; // a sender that never finishes is not heard
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(deadline - now)) <= 0)
            return;
        const auto wanted = std::min(sizeof(buffer), static_cast<size_t>(maxMessageBytes) - received.getSize());
        const auto count = ::read(connection, buffer, wanted);
        if (count < 0 && errno == EINTR)
            continue;
        // A read of 0 means that the sender has closed its end, which is how a message ends; there
        // is no length field.
        if (count <= 0)
            break;
        received.append(buffer, static_cast<size_t>(count));
    }
    // An empty command line is passed on too: a second start without arguments still counts.
    if (onMessage)
        onMessage(
            juce::String::fromUTF8(static_cast<const char*>(received.getData()), static_cast<int>(received.getSize())));
}

bool InstanceChannel::send(const juce::String& commandLine) const
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address;
    const auto length = channelAddress(name, address);
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    const auto* bytes = commandLine.toRawUTF8();
    // Cut to the limit the receiver reads up to. With nothing to send, the connection alone is the
    // message.
    auto remaining = std::min(std::strlen(bytes), static_cast<size_t>(maxMessageBytes));
    while (sent && remaining > 0)
    {
        // Without MSG_NOSIGNAL, a receiver that hangs up early would end this process with
        // SIGPIPE. A partial send moves the pointer on and the loop sends the rest.
        const auto count = ::send(fd, bytes, remaining, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        sent = count > 0;
        if (sent)
        {
            bytes += count;
            remaining -= static_cast<size_t>(count);
        }
    }
    closeIfOpen(fd);
    return sent;
}

// The channel is named after the lock file's path, so copies that compete for one lock also meet
// on one channel.
SingleInstanceGuard::SingleInstanceGuard(juce::File folder, const juce::String& applicationName)
    : lock(folder, applicationName), channel(lock.getLockFile().getFullPathName())
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The channel ends first, so a copy that then gets the lock finds the socket name free.
    channel.stop();
    lock.exit();
}

bool SingleInstanceGuard::claimOrHandOver(const juce::String& commandLine, InstanceChannel::Receiver onAnotherInstance)
{
    problem.clear();
    if (lock.enter(0))
    {
        // The lock alone decides the claim, whatever listen() returns.
        channel.listen(std::move(onAnotherInstance));
        return true;
    }
    // A running copy may still listen when the folder turned unusable after it started.
    if (!channel.send(commandLine))
        problem = lock.getProblem();
    // An empty problem here means another copy has the lock or took the message; a text means the
    // folder or lock file could not be used.
    return false;
}

juce::File defaultInstanceFolder() { return norvik::files::getProgramFolder(); }

juce::String prepareWritableFolder(const juce::File& folder)
{
    std::vector<juce::File> missing;
    auto existing = folder;
    // Walks up to the nearest existing folder: for /a/b/c with only /a there, missing holds c,
    // then b, and the loop below creates them in reverse, b first.
    while (!existing.exists())
    {
        missing.push_back(existing);
        const auto parent = existing.getParentDirectory();
        // The root is its own parent; without this stop the walk would not end.
        if (parent == existing)
            break;
        existing = parent;
    }
    if (existing.exists() && !existing.isDirectory())
        return existing.getFullPathName() + " is a file, not a folder";
    // EEXIST is accepted because another copy may create the same folder at the same moment.
    for (auto step = missing.rbegin(); step != missing.rend(); ++step)
        if (::mkdir(step->getFullPathName().toRawUTF8(), 0777) != 0 && errno != EEXIST)
            return "cannot create " + step->getFullPathName() + ": " + juce::String(std::strerror(errno));
    // Creating a file in a folder needs both write and search permission.
    if (::access(folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "cannot write in " + folder.getFullPathName() + ": " + juce::String(std::strerror(errno));
    return {};
}
