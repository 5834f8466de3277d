#pragma once

#include "files/RollingLogFile.h"

// The application log: "log-<local time>.txt" files, lines
// "[ time, thread ] text". One per process, created on first use.
class LogFileWriter : public RollingLogFile
{
public:
    ~LogFileWriter() override;

    JUCE_DECLARE_SINGLETON(LogFileWriter, false)

private:
    LogFileWriter();
};
