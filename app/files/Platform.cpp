/*
 * Derives the program's folders from one another, only as paths without creating them, and wraps
 * the thread id and trash calls.
 */
#include "files/Platform.h"

#include "files/ProductFolder.h"

#include <unistd.h>

namespace norvik::files
{
juce::File getLocalAppDataFolder() { return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory); }

juce::File getMakerFolder() { return getLocalAppDataFolder().getChildFile("NORVIK"); }

juce::File getProgramFolder() { return getMakerFolder().getChildFile(getProductFolderName(true)); }

std::uint64_t currentThreadNumericId()
{
    // Asks the system once per thread, which keeps the id cheap for each log line.
    thread_local const auto id = static_cast<std::uint64_t>(::gettid());
    return id;
}

bool moveToRecycleBin(const juce::File& file) { return file.moveToTrash(); }
} // namespace norvik::files
