#include "files/LogFileWriter.h"

JUCE_IMPLEMENT_SINGLETON(LogFileWriter)

LogFileWriter::LogFileWriter() : RollingLogFile({"log-", true, false}, "======= LOGGER INITIALIZED ======") {}

LogFileWriter::~LogFileWriter()
{
    writeLine("========= LOGGER DELETED ========");
    clearSingletonInstance();
}
