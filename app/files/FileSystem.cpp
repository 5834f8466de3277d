/*
 * Makes POSIX file calls and hands their failures back as error numbers or texts instead of
 * leaving them in errno. Reading and appending check the file type on the open descriptor, since a
 * path can change its meaning between two calls. To replace a file durably, write a new one with
 * writeNewFileSynced, rename it over the old one, then sync the folder, in that order. Own folders
 * are opened, and entries removed, relative to an open parent folder.
 */
#include "files/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace norvik::files
{
namespace
{
// The pointer leads into the string held by file, so it is valid only while that File lives
// unchanged.
const char* pathOf(const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

// Takes the error as a value because close may overwrite errno. A failed close is reported only
// when nothing failed before it.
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

int writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0)
        {
            // Interrupted before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Going on would leave size unchanged and could loop forever, so this counts as an I/O
        // error.
        if (written == 0)
            return EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

juce::String errorText(int errorNumber)
{
    return juce::String(std::error_code(errorNumber, std::generic_category()).message());
}

std::optional<juce::int64> regularFileSize(const juce::File& file)
{
    struct stat info = {};
    if (::lstat(pathOf(file), &info) != 0 || !S_ISREG(info.st_mode))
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
    // Signal 0 only tests whether the process exists; EPERM means it does. Zero and negative ids
    // would address process groups, hence the check before the call.
    return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

int readWholeFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, FileStamp& stamp)
{
    // A pipe or device is never opened for reading: that alone may wait forever.
    struct stat info = {};
    if (::stat(pathOf(file), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;

    // Without waiting, should it have turned into one since.
    const int fd = ::open(pathOf(file), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    // The path may lead to another file than the one stat saw, so type and size are taken again
    // from the descriptor.
    if (::fstat(fd, &info) != 0)
        return closeKeepingFirstError(fd, errno);
    if (!S_ISREG(info.st_mode))
        return closeKeepingFirstError(fd, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (info.st_size > maxBytes)
        return closeKeepingFirstError(fd, EFBIG);

    // Taken before the bytes are read, so that a write during the read can still show up as a
    // difference from a later stamp.
    stamp = stampFrom(info);
    // The size seen here caps the read: a file that grows meanwhile cannot push the result past
    // maxBytes.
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
    // A file cut short meanwhile ends early: with 100 bytes expected and 60 read, the block
    // shrinks to 60.
    bytes.setSize(filled);
    return closeKeepingFirstError(fd, 0);
}

int appendToFile(const juce::File& file, const char* data, std::size_t size)
{
    // Never through a link, and never waiting for a pipe's reader.
    const int fd = ::open(pathOf(file), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return errno;
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return closeKeepingFirstError(fd, errno);
    if (!S_ISREG(info.st_mode))
        return closeKeepingFirstError(fd, EINVAL);
    return closeKeepingFirstError(fd, writeAll(fd, data, size));
}

int writeNewFileSynced(const juce::File& file, const char* data, std::size_t size, bool& created)
{
    const int fd = ::open(pathOf(file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // O_EXCL refuses an existing name, so once open succeeds the file is this call's own and may
    // be unlinked after a failure.
    created = fd >= 0;
    if (fd < 0)
        return errno;

    int error = writeAll(fd, data, size);
    // Skipped after a failed write, whose error is the one to report; the close below happens
    // either way.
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
    // A folder can be opened only for reading, which is enough for fsync.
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

FileHandle::~FileHandle()
{
    if (handle >= 0)
        ::close(handle);
}

// The source is left at -1, so only one handle closes the descriptor.
FileHandle::FileHandle(FileHandle&& other) noexcept : handle(std::exchange(other.handle, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other)
    {
        // Lets go of the old descriptor first; openOwnFolder relies on this to close each parent
        // as it steps down.
        if (handle >= 0)
            ::close(handle);
        handle = std::exchange(other.handle, -1);
    }
    return *this;
}

FileHandle openOwnFolder(const juce::File& root, const juce::File& folder, bool create, juce::String& problem)
{
    problem.clear();
    if (folder != root && !folder.isAChildOf(root))
    {
        problem = folder.getFullPathName() + " is not in " + root.getFullPathName();
        return {};
    }
    // The root is the user's own (a cache or run-time folder): it may be a link.
    if (create && !root.isDirectory())
        root.createDirectory();
    FileHandle current(::open(pathOf(root), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.isOpen())
    {
        // A missing root without create is no problem to report, so the text stays empty.
        if (errno != ENOENT || create)
            problem = "cannot open " + root.getFullPathName() + ": " + errorText(errno);
        return {};
    }

    auto path = root;
    // For root/a/b the levels are a and b. Each is opened relative to the one before, so a path
    // changed meanwhile cannot redirect the steps already taken.
    for (const auto& level : juce::StringArray::fromTokens(folder.getRelativePathFrom(root), "/", ""))
    {
        if (level.isEmpty() || level == ".")
            continue;
        path = path.getChildFile(level);
        const auto* name = level.toRawUTF8();
        // EEXIST is fine: the level was there or another process has just made it, and the checks
        // below judge it either way.
        if (create && ::mkdirat(current.get(), name, 0700) != 0 && errno != EEXIST)
        {
            problem = "cannot create " + path.getFullPathName() + ": " + errorText(errno);
            return {};
        }
        FileHandle next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen())
        {
            // Saved first, since building the texts may change errno.
            const int error = errno;
            if (error == ELOOP || error == ENOTDIR)
                problem = path.getFullPathName() + " is a link or not a folder";
            else if (error != ENOENT || create)
                problem = "cannot open " + path.getFullPathName() + ": " + errorText(error);
            return {};
        }
        struct stat info = {};
        if (::fstat(next.get(), &info) != 0)
        {
            problem = "cannot open " + path.getFullPathName() + ": " + errorText(errno);
            return {};
        }
        // Comes before the mode, because 0700 keeps nobody out of a folder that another user owns.
        if (info.st_uid != ::geteuid())
        {
            problem = path.getFullPathName() + " belongs to another user";
            return {};
        }
        // An existing folder may have any mode, and the umask can cut the one given to mkdirat.
        // The mask covers the special bits too, so 02700 is also reset to 0700.
        if ((info.st_mode & 07777) != 0700 && ::fchmod(next.get(), 0700) != 0)
        {
            problem = "cannot make " + path.getFullPathName() + " private: " + errorText(errno);
            return {};
        }
        current = std::move(next);
    }
    return current;
}

int removeEntryAt(int folderFd, const char* name)
{
    struct stat info = {};
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    // Removes a link itself, not its target. ENOENT means someone else removed the entry first,
    // which is the wanted result.
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT ? 0 : errno;

    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* listing = ::fdopendir(fd);
    // The descriptor is still this function's to close here; once fdopendir succeeds, closedir
    // closes it.
    if (listing == nullptr)
        return closeKeepingFirstError(fd, errno);
    // Names are collected before anything is removed, as deleting during readdir can make the
    // listing unreliable.
    std::vector<std::string> children;
    while (const auto* entry = ::readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            children.emplace_back(entry->d_name);
    int error = 0;
    // Goes on after a failure to remove as much as possible, but keeps the first error.
    for (const auto& child : children)
        if (const int failed = removeEntryAt(::dirfd(listing), child.c_str()); failed != 0 && error == 0)
            error = failed;
    ::closedir(listing);
    // The folder can go only when empty, so this is not tried after a child failed.
    if (error == 0 && ::unlinkat(folderFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        error = errno;
    return error;
}
} // namespace norvik::files
