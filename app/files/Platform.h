#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The few operating-system services the files code needs, in one place.
namespace norvik::files
{
// The current user's local application-data folder, asked afresh on every call.
juce::File getLocalAppDataFolder();

// The maker's folder "NORVIK" in the local application-data folder.
juce::File getMakerFolder();

// The program's own folder, NORVIK/HEADPHONES, that holds the JSON files.
juce::File getProgramFolder();

// Numeric id of the calling thread as the system shows it.
std::uint64_t currentThreadNumericId();

// Moves a file to the user's recycle bin; false when that is not possible.
bool moveToRecycleBin(const juce::File& file);
} // namespace norvik::files
