#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// The file-system calls the files code needs beyond what JUCE offers: single
// appends, writes that wait for the disk, renames and folder syncs, with the
// system's reasons for failures.
namespace norvik::files
{
// The system's text for an error number, e.g. "Permission denied".
juce::String errorText(int errorNumber);

// The size of file when it is a regular file itself (not a link), else nothing.
std::optional<juce::int64> regularFileSize(const juce::File& file);

// What tells one content of a file from another without reading it: a write,
// a rename over it or an edit changes one of these.
struct FileStamp
{
    juce::uint64 device = 0;
    juce::uint64 inode = 0;
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0;
    juce::int64 changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of file when it is a regular file (links followed), else nothing.
std::optional<FileStamp> stampOf(const juce::File& file);

// Whether a process of that id is running (or exists where this one may not signal it).
bool processIsRunning(int processId);

// The calls below give 0 or the system's error number.

// Appends the bytes to a regular file, made when missing, in one write,
// without waiting for the disk. A link is never followed (ELOOP), and
// anything but a regular file is left alone (EINVAL) without waiting for it.
int appendToFile(const juce::File& file, const char* data, std::size_t size);

// Creates file, which must not exist yet (EEXIST), writes the bytes and waits
// until they are on the disk. A failed call leaves no file behind; created
// tells whether it failed after making the file (writing) or before.
int writeNewFileSynced(const juce::File& file, const char* data, std::size_t size, bool& created);

// Reads a whole regular file of at most maxBytes bytes into bytes, with the
// stamp of what was read. EFBIG, without reading, when it is larger; EINVAL
// (EISDIR for a folder), without opening it, when it is no regular file.
int readWholeFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes, FileStamp& stamp);

// Renames from over to in one step: a reader sees either file whole.
int renameOver(const juce::File& from, const juce::File& to);

// Waits until the folder's entries (names made, renamed or removed) are on the disk.
int syncFolder(const juce::File& folder);

// The id of this process, for names no other running instance uses.
int currentProcessId();

// Writes all bytes to an open file, going on after a partial write: 0 or the error number.
int writeAll(int fd, const char* data, std::size_t size);

// An open file or folder, closed with the handle.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd) noexcept : handle(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;

    int get() const noexcept { return handle; }
    bool isOpen() const noexcept { return handle >= 0; }

private:
    int handle = -1;
};

// Opens folder, which lies below root, one level at a time and never through
// a link; with create, missing levels are made. Every level below root must
// belong to this process's user and is made 0700, so no other user can
// reach, swap or fill it. Not open when the folder cannot be used: problem
// says why, or is empty when the folder is simply missing (without create).
FileHandle openOwnFolder(const juce::File& root, const juce::File& folder, bool create, juce::String& problem);

// Removes the entry name of the open folder and, when it is a folder,
// everything in it, never following a link. 0 (also when there is no such
// entry) or the first error number.
int removeEntryAt(int folderFd, const char* name);
} // namespace norvik::files
