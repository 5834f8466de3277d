#include "files/LogFileWriter.h"

JUCE_IMPLEMENT_SINGLETON(LogFileWriter)

LogFileWriter::LogFileWriter(norvik::Clock& wallClock)
    : RollingLogFile({"log-", true, false}, "======= LOGGER INITIALIZED ======", wallClock)
{
}

LogFileWriter::~LogFileWriter()
{
    writeLine("========= LOGGER DELETED ========");
    clearSingletonInstance();
}
