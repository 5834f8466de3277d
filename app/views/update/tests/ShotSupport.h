#pragma once

// Writes what a component shows to a PNG in the folder NORVIK_SHOTS_DIR names
// (nothing when it is not set), for review of the update dialog's pages.

#include "message-loop/PumpUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <utility>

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

// The update road's steps take long: 30 s unless told otherwise.
template <typename Condition>
bool pumpUntil(Condition&& condition, int timeoutMs = 30000)
{
    return norvik::testing::pumpUntil(std::forward<Condition>(condition), timeoutMs);
}
} // namespace updateroad
