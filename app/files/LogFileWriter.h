#pragma once

#include "files/RollingLogFile.h"

// The application log: "log-<local time>.txt" files, lines
// "[ time, thread ] text". One per process, created on first use with the
// real clock; tests make their own with a clock of theirs.
class LogFileWriter : public RollingLogFile
{
public:
    explicit LogFileWriter(norvik::Clock& wallClock = norvik::systemClock());
    ~LogFileWriter() override;

    // While taken, what any code writes with juce::Logger::writeToLog goes to
    // the process's log (to stderr, as before, while there is none).
    static void takeJuceLogLines(bool take);

    JUCE_DECLARE_SINGLETON(LogFileWriter, false)
};
