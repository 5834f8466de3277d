#pragma once
// What the tests of the main view over simulated units share: a home folder of
// their own, the message loop pumped until a condition holds, and the view's
// parts pointed into that folder.

#include "views/main/KalvostarMainView.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace main_view_rig
{

class TemporaryHome
{
public:
    TemporaryHome()
    {
        folder = juce::File::createTempFile("home");
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", folder.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { folder.deleteRecursively(); }
    juce::File folder;
};

// Pumps the message loop until the condition holds; false after the time-out (only a fault takes that long).
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

inline void pumpFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// The view's files in the folder; update checks go to a closed local port, so
// a test never waits on a network and its checks fail at once.
inline KalvostarMainView::Parts partsIn(const juce::File& folder)
{
    KalvostarMainView::Parts parts;
    parts.settingsFile = folder.getChildFile("Settings.json");
    parts.fwUpdateProcessFile = folder.getChildFile("FWUpdateProcess.json");
    auto options = UpdatesChecker::defaultOptions();
    options.server.baseUrl = "https://127.0.0.1:9/api/v1";
    options.downloadsRoot = folder;
    parts.updateChecker = options;
    return parts;
}

} // namespace main_view_rig
