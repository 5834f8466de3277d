#include "files/RollingLogFile.h"

#include "files/Clock.h"
#include "files/LogLine.h"
#include "files/Platform.h"
#include "files/TimeText.h"

#include <exception>

RollingLogFile::RollingLogFile(Kind kindOfLog, const char* firstLineText)
    : kind(kindOfLog), firstLine(firstLineText), directory(norvik::files::getMakerFolder().getChildFile("Logs"))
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

    return directory.getChildFile(prefix + norvik::files::fileNameTimeText(norvik::files::now()) + ".txt");
}

void RollingLogFile::writeLine(const juce::String& text)
{
    try
    {
        const juce::ScopedLock sl(lock);

        if (currentFile.existsAsFile() && currentFile.getSize() >= maxFileSize)
            currentFile = chooseLogFile();

        if (!currentFile.existsAsFile() && currentFile.create().failed())
            return;

        juce::FileOutputStream out(currentFile, 16384);
        if (!out.openedOk())
            return;

        const auto line = formatLine(text);
        out.write(line.toRawUTF8(), line.getNumBytesAsUTF8());
        out.flush();
    }
    catch (const std::exception&)
    {
        // A log line never takes its caller down.
    }
}

juce::String RollingLogFile::formatLine(const juce::String& text) const
{
    juce::String line("[ ");
    line << norvik::files::logTimeText(norvik::files::now());
    if (kind.withThreadId)
        line << ", " << norvik::files::threadIdColumn(norvik::files::currentThreadNumericId());
    line << " ] " << (kind.dropTrailingLineFeeds ? norvik::files::withoutTrailingLineFeeds(text) : text);
    return norvik::files::withCrLfLineEnds(line) + "\r\n";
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
