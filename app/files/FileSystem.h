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

// The size of file when it is a regular file (links followed), else nothing.
std::optional<juce::int64> regularFileSize(const juce::File& file);

// The calls below give 0 or the system's error number.

// Appends the bytes to an existing file in one write, without waiting for the disk.
int appendToFile(const juce::File& file, const char* data, std::size_t size);

// Creates file, which must not exist yet (EEXIST), writes the bytes and waits
// until they are on the disk. A failed call leaves no file behind; created
// tells whether it failed after making the file (writing) or before.
int writeNewFileSynced(const juce::File& file, const char* data, std::size_t size, bool& created);

// Renames from over to in one step: a reader sees either file whole.
int renameOver(const juce::File& from, const juce::File& to);

// Waits until the folder's entries (names made, renamed or removed) are on the disk.
int syncFolder(const juce::File& folder);

// The id of this process, for names no other running instance uses.
int currentProcessId();
} // namespace norvik::files
