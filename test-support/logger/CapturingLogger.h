#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace norvik::testing
{
// Collects what goes to the application log while it lives. Lines may come
// from any thread: read `lines` once their writers are done, or wait for one.
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        const std::lock_guard lock(mutex);
        lines.push_back(message.toStdString());
        changed.notify_all();
    }
    // True once a line containing `part` has been written; false after `patience`.
    bool waitFor(const std::string& part, std::chrono::seconds patience = std::chrono::seconds(10))
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience,
                                [&]
                                {
                                    return std::any_of(lines.begin(), lines.end(),
                                                       [&](const std::string& line)
                                                       { return line.find(part) != std::string::npos; });
                                });
    }
    std::vector<std::string> lines;

private:
    std::mutex mutex;
    std::condition_variable changed;
};
} // namespace norvik::testing
