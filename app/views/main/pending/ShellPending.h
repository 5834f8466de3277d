#pragma once

// Stand-ins for the tray icon and the fixed-size constrainer, which are built
// with the application object. When the real classes land, this file becomes
// the includes of their headers.

#include <juce_gui_basics/juce_gui_basics.h>

class MainWindow;

class NorvikTray
{
public:
    explicit NorvikTray(MainWindow*) {}
    void setIconImage(const juce::Image&, const juce::Image&) {}
    void setIconTooltip(const juce::String&) {}
};

// Keeps the window at its outer size; only the position may change.
class KalvoStarConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&, bool, bool,
                     bool, bool) override
    {
        bounds.setSize(fixedWidth, fixedHeight);
    }

    int fixedWidth = 0;
    int fixedHeight = 0;
};
