#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Content of the main window; holds the main view once it exists.
class MainComponent final : public juce::Component
{
public:
    static constexpr int width = 1096;
    static constexpr int height = 632;

    MainComponent();
    void paint(juce::Graphics& g) override;
};
