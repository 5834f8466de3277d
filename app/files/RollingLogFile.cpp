#include "files/RollingLogFile.h"

#include "files/FileSystem.h"
#include "files/LogLine.h"
#include "files/Platform.h"
#include "files/TimeText.h"

#include <cerrno>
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
    juce::int64 newestSize = 0;
    for (const auto& candidate :
         directory.findChildFiles(juce::File::findFiles, false, prefix + "*.txt", juce::File::FollowSymlinks::no))
    {
        // A link or a pipe is no log of ours: lines never go through or into one.
        const auto size = norvik::files::regularFileSize(candidate);
        const auto modified = candidate.getLastModificationTime().toMilliseconds();
        if (size && modified > newestTime)
        {
            newest = candidate;
            newestTime = modified;
            newestSize = *size;
        }
    }

    if (newestTime > 0 && newestSize < maxFileSize)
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
        const auto size = norvik::files::regularFileSize(currentFile);
        // A rollover within the second that named the current file names it
        // again and continues it; it is not looked for again in the folder,
        // which would cost every line of that second a listing of all logs.
        if (size && *size >= maxFileSize && currentFile != fileNamedAt(now))
            currentFile = chooseLogFile();

        const auto threadId = kind.withThreadId ? std::optional(norvik::files::currentThreadNumericId()) : std::nullopt;
        const auto line = norvik::files::formatLogLine(now, threadId, text, kind.dropTrailingLineFeeds);
        const int error = norvik::files::appendToFile(currentFile, line.data(), line.size());
        if (error == ENOENT && directory.createDirectory().wasOk())
        {
            norvik::files::appendToFile(currentFile, line.data(), line.size());
        }
        else if ((error == ELOOP || error == EINVAL) && currentFile != fileNamedAt(now))
        {
            // What took the file's place since it was chosen (a link, a pipe)
            // is left alone: the log goes on in a new file.
            currentFile = fileNamedAt(now);
            norvik::files::appendToFile(currentFile, line.data(), line.size());
        }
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
