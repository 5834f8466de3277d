#pragma once

#include "ui/MRImagesContainer.h"
#include "ui/NVPanels.h"

#include <array>
#include <atomic>

// A look-and-feel colour of the component, opaque black where its look-and-feel lacks it.
juce::Colour viewColour(juce::Component& component, int colourId);

// The drawing of the headphones: the left and right pictures, the lock buttons
// and the printed legend of what the hardware buttons do.
class KX0imgsPartWrap : public juce::Component
{
public:
    explicit KX0imgsPartWrap(MRImagesContainer* images);

    void paint(juce::Graphics& g) override;

private:
    MRImagesContainer* images;
};

// Small marks over the drawing that light up while the headphones report a
// button held down. Only showButtonPress may be called from other threads.
class ButtonPressesOverlay : public juce::Component, private juce::AsyncUpdater
{
public:
    struct Indicator
    {
        juce::Point<int> topLeft;
        const char* imageName;
        int eventId;
    };
    static constexpr int indicatorCount = 6;
    static const std::array<Indicator, indicatorCount> indicatorTable;

    explicit ButtonPressesOverlay(MRImagesContainer* images);
    ~ButtonPressesOverlay() override;

    // Gives every indicator its picture, which sizes it.
    void loadImages();

    // event = {button id, value}: the indicator of that id is shown while value > 3.
    // Safe from any thread. Off the message thread it only records the state and
    // posts the change, so a device thread never waits for the message thread.
    void showButtonPress(const int event[2]);

    NVComponentWithBackgroundImg& getIndicator(int index) { return indicators[static_cast<size_t>(index)]; }

private:
    void handleAsyncUpdate() override;
    void applyWantedStates();

    std::array<NVComponentWithBackgroundImg, indicatorCount> indicators;
    MRImagesContainer* images;
    std::array<std::atomic<bool>, indicatorCount> wantedVisible{};
};
