#pragma once

#include "ui/ControlTag.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVPanels.h"
#include "ui/SettingsBlocks.h"
#include "views/eq/FrequencyResponseGraph.h"

#include <memory>

// One sound profile as a toggleable picture with its response curve and name.
// A click reports but does not flip the state; the owner sets it.
class SoundProfileButton : public NVTextButtonWithTag
{
public:
    static constexpr int textStripHeight = 20;

    SoundProfileButton(norvik::ControlTag controlTag, std::shared_ptr<NVImage> offImage,
                       std::shared_ptr<NVImage> onImage);

    // The first text shows while on, the second (the first when empty) while off.
    void setTexts(const juce::String& first, const juce::String& second = {});
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    const juce::String& getFirstText() const { return firstText; }
    const juce::String& getSecondText() const { return secondText; }

    // Filled by the owner from the profile; repaint after changing it.
    FrequencyResponseGraph::Curve curve;

private:
    juce::String firstText, secondText;
    std::shared_ptr<NVImage> offPicture, onPicture;
};

// The "Sound profile" row: its buttons in one right-aligned row of equal cells.
class SoundProfilesSettingsRow : public SettingsRow
{
public:
    SoundProfilesSettingsRow();

    void resized() override;
    void layoutItems() override;

    juce::Rectangle<int> getItemArea() const { return itemArea; }

private:
    juce::Rectangle<int> itemArea;
};

// Frames the studio picture in green while studio mode is on and veils it while off.
class StudioImageOverlay : public juce::Component
{
public:
    StudioImageOverlay();

    void setActive(bool shouldBeActive);
    bool isActive() const { return active; }
    void paint(juce::Graphics& g) override;

private:
    bool active = false;
    float cornerSize = 4.0f;
};

// The "Virtual studio monitors" row: a switch at the right and a picture below the label.
class StudioModeSettingsRow : public SettingsRow, public juce::Button::Listener
{
public:
    StudioModeSettingsRow();
    ~StudioModeSettingsRow() override;

    void resized() override;
    void layoutItems() override;
    void buttonClicked(juce::Button* button) override;
    void enablementChanged() override;

    LeftClickOnly<NVOnOffButton> studioSwitch{norvik::ControlTag::studioMonitors, nullptr};
    NVComponentWithBackgroundImg picture;
    StudioImageOverlay overlay;

private:
    int itemAreaX = 0, itemAreaY = 0, itemAreaWidth = 0;
    int labelHeight = 0;
    int pictureX = 0, pictureY = 0;
    int pictureAreaWidth = 0, pictureAreaHeight = 0;
};
