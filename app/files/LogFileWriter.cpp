/*
 * Runs the process-wide log on top of RollingLogFile and can route JUCE's global logger into it,
 * looking the singleton up afresh for each message.
 */
#include "files/LogFileWriter.h"

JUCE_IMPLEMENT_SINGLETON(LogFileWriter)

LogFileWriter::LogFileWriter(norvik::Clock& wallClock)
    : RollingLogFile({"log-", true, false}, "======= LOGGER INITIALIZED ======", wallClock)
{
}

namespace
{
class JuceLogLines final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (auto* log = LogFileWriter::getInstanceWithoutCreating())
            log->writeLine(message);
        else
            juce::Logger::outputDebugString(message);
    }
};

// Never destroyed: a late line of another thread may still reach it.
JuceLogLines& juceLogLines()
{
    static auto* lines = new JuceLogLines();
    return *lines;
}
} // namespace

void LogFileWriter::takeJuceLogLines(bool take)
{
    // Giving up takes out only our own adapter, so a logger that other code has installed since
    // stays in place.
    if (take)
        juce::Logger::setCurrentLogger(&juceLogLines());
    else if (juce::Logger::getCurrentLogger() == &juceLogLines())
        juce::Logger::setCurrentLogger(nullptr);
}

LogFileWriter::~LogFileWriter()
{
    writeLine("========= LOGGER DELETED ========");
    // If this was the singleton, JuceLogLines finds none from here on and uses the debug output.
    clearSingletonInstance();
}
