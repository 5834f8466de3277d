#include "files/RollingLogFile.h"

#include "files/FileSystem.h"
#include "files/LogLine.h"
#include "files/Platform.h"
#include "files/TimeText.h"

#include <exception>
#include <optional>

RollingLogFile::RollingLogFile(Kind kindOfLog, const char* firstLineText, norvik::Clock& wallClock)
    : kind(kindOfLog), firstLine(firstLineText), clock(wallClock),
      directory(norvik::files::getMakerFolder().getChildFile("Logs"))
{
    currentFile = chooseLogFile();
}

void RollingLogFile::setDirectory(const juce::File& folder)
{
    const juce::ScopedLock sl(lock);
    directory = folder;
    currentFile = chooseLogFile();
    writeLine(firstLine);
}

juce::File RollingLogFile::chooseLogFile()
{
    const juce::ScopedLock sl(lock);
    const juce::String prefix(kind.fileNamePrefix);

    if (directory.getFullPathName().isEmpty() || !directory.exists())
        directory.createDirectory();

    juce::File newest;
    juce::int64 newestTime = 0;
    for (const auto& candidate : directory.findChildFiles(juce::File::findFiles, false, prefix + "*.txt"))
    {
        const auto modified = candidate.getLastModificationTime().toMilliseconds();
        if (modified > newestTime)
        {
            newest = candidate;
            newestTime = modified;
        }
    }

    if (newestTime > 0 && !newest.isDirectory() && newest.getSize() < maxFileSize)
        return newest;

    return fileNamedAt(norvik::files::wallMillis(clock));
}

juce::File RollingLogFile::fileNamedAt(juce::int64 millisSinceEpoch) const
{
    return directory.getChildFile(juce::String(kind.fileNamePrefix) +
                                  norvik::files::fileNameTimeText(millisSinceEpoch) + ".txt");
}

void RollingLogFile::writeLine(const juce::String& text)
{
    try
    {
        const juce::ScopedLock sl(lock);

        const auto now = norvik::files::wallMillis(clock);
        auto size = norvik::files::regularFileSize(currentFile);
        // A rollover within the second that named the current file names it
        // again and continues it; it is not looked for again in the folder,
        // which would cost every line of that second a listing of all logs.
        if (size && *size >= maxFileSize && currentFile != fileNamedAt(now))
        {
            currentFile = chooseLogFile();
            size = norvik::files::regularFileSize(currentFile);
        }

        if (!size && currentFile.create().failed())
            return;

        const auto threadId = kind.withThreadId ? std::optional(norvik::files::currentThreadNumericId()) : std::nullopt;
        const auto line = norvik::files::formatLogLine(now, threadId, text, kind.dropTrailingLineFeeds);
        norvik::files::appendToFile(currentFile, line.data(), line.size());
    }
    catch (const std::exception&)
    {
        // A log line never takes its caller down.
    }
}

juce::File RollingLogFile::getDirectory() const
{
    const juce::ScopedLock sl(lock);
    return directory;
}

juce::File RollingLogFile::getCurrentFile() const
{
    const juce::ScopedLock sl(lock);
    return currentFile;
}
