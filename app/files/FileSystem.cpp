#include "files/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace norvik::files
{
namespace
{
const char* pathOf(const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

// Writes all bytes, going on after a partial write or an interrupted call.
int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int closeKeepingFirstError(int fd, int error)
{
    const int closed = ::close(fd);
    return error != 0 ? error : (closed != 0 ? errno : 0);
}

juce::int64 nanoseconds(const timespec& time)
{
    return static_cast<juce::int64>(time.tv_sec) * 1000000000 + static_cast<juce::int64>(time.tv_nsec);
}

FileStamp stampFrom(const struct stat& info)
{
    return {static_cast<juce::uint64>(info.st_dev), static_cast<juce::uint64>(info.st_ino),
            static_cast<juce::int64>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}
} // namespace

juce::String errorText(int errorNumber)
{
    return juce::String(std::error_code(errorNumber, std::generic_category()).message());
}

std::optional<juce::int64> regularFileSize(const juce::File& file)
{
    struct stat info = {};
    if (::stat(pathOf(file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<juce::int64>(info.st_size);
}

std::optional<FileStamp> stampOf(const juce::File& file)
{
    struct stat info = {};
    if (::stat(pathOf(file), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampFrom(info);
}

bool processIsRunning(int processId)
{
    return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

int readWholeFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, FileStamp& stamp)
{
    const int fd = ::open(pathOf(file), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;

    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return closeKeepingFirstError(fd, errno);
    if (!S_ISREG(info.st_mode))
        return closeKeepingFirstError(fd, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (info.st_size > maxBytes)
        return closeKeepingFirstError(fd, EFBIG);

    stamp = stampFrom(info);
    bytes.setSize(static_cast<size_t>(info.st_size), false);
    size_t filled = 0;
    while (filled < bytes.getSize())
    {
        const auto got = ::read(fd, static_cast<char*>(bytes.getData()) + filled, bytes.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return closeKeepingFirstError(fd, errno);
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.setSize(filled);
    return closeKeepingFirstError(fd, 0);
}

int appendToFile(const juce::File& file, const char* data, std::size_t size)
{
    const int fd = ::open(pathOf(file), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return closeKeepingFirstError(fd, writeAll(fd, data, size));
}

int writeNewFileSynced(const juce::File& file, const char* data, std::size_t size, bool& created)
{
    const int fd = ::open(pathOf(file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
    if (fd < 0)
        return errno;

    int error = writeAll(fd, data, size);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    error = closeKeepingFirstError(fd, error);

    if (error != 0)
        ::unlink(pathOf(file));
    return error;
}

int renameOver(const juce::File& from, const juce::File& to)
{
    return ::rename(pathOf(from), pathOf(to)) == 0 ? 0 : errno;
}

int syncFolder(const juce::File& folder)
{
    const int fd = ::open(pathOf(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;

    int error = ::fsync(fd) == 0 ? 0 : errno;
    // Some file systems cannot sync a folder; their renames are as safe as they get.
    if (error == EINVAL || error == ENOTSUP)
        error = 0;
    return closeKeepingFirstError(fd, error);
}

int currentProcessId() { return static_cast<int>(::getpid()); }
} // namespace norvik::files
