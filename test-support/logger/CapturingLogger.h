#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace norvik::testing
{
// Collects what goes to the application log while it lives.
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.push_back(message.toStdString()); }
    std::vector<std::string> lines;
};
} // namespace norvik::testing
