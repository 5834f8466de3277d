#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps the main window at one size whatever the user drags; the position is kept.
class KalvoStarConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

    // The content size plus the native window frame.
    int fixedWidth = 0;
    int fixedHeight = 0;
};
