#pragma once

#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

// A text log in one folder that goes on in the newest file of its kind until
// that file reaches maxFileSize, then starts a new file named by the local
// time. Files are never deleted. Lines are written whole, one at a time, by
// the caller's thread; failures lose the line and nothing else. A line goes
// to the system's file cache in one write and is never waited for on the disk.
class RollingLogFile
{
public:
    static constexpr juce::int64 maxFileSize = 262144;

    struct Kind
    {
        const char* fileNamePrefix; // "log-" or "gap-log-"
        bool withThreadId;          // "[ time, thread ] text" rather than "[ time ] text"
        bool dropTrailingLineFeeds;
    };

    virtual ~RollingLogFile() = default;

    RollingLogFile(const RollingLogFile&) = delete;
    RollingLogFile& operator=(const RollingLogFile&) = delete;

    // Moves the log to folder and writes the logger's first line there.
    void setDirectory(const juce::File& folder);
    void writeLine(const juce::String& text);
    // The newest file of this kind while it is below the limit, else a new
    // name in the folder (the file is not created here).
    juce::File chooseLogFile();

    juce::File getDirectory() const;
    juce::File getCurrentFile() const;

protected:
    // clock stamps the lines and names new files.
    RollingLogFile(Kind kindOfLog, const char* firstLineText, norvik::Clock& wallClock);

private:
    // The name a new file gets at that time.
    juce::File fileNamedAt(juce::int64 millisSinceEpoch) const;

    const Kind kind;
    const juce::String firstLine;
    norvik::Clock& clock;
    juce::File directory;
    juce::File currentFile;
    juce::CriticalSection lock;
};
