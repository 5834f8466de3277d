#pragma once

// Writes what a component shows to a PNG in the folder NORVIK_SHOTS_DIR names
// (nothing when it is not set), for review of the update dialog's pages.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace updateroad
{
inline juce::File shotsFolder()
{
    const char* folder = std::getenv("NORVIK_SHOTS_DIR");
    return folder != nullptr && *folder != '\0' ? juce::File(folder) : juce::File();
}

inline void saveShot(juce::Component& component, const juce::String& name)
{
    const auto folder = shotsFolder();
    if (folder == juce::File())
        return;
    folder.createDirectory();
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// Pumps the message loop until the condition holds; false after the time-out.
template <typename Condition>
bool pumpUntil(Condition&& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}
} // namespace updateroad
