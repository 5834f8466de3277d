#pragma once

#include "ui/ControlTag.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVControls.h"
#include "ui/NVTooltipComponent.h"
#include "views/eq/IIRComputations.h"
#include "views/eq/SoundProfileResponseCurve.h"

#include <array>
#include <memory>
#include <vector>

// The panel in which the user edits one custom sound profile: title, close and "Reset"
// buttons, five band on/off buttons, the curve editor with its scale labels and a tooltip
// line. The owner sets the bounds, calls initContent once, installs curve->onBandChanged
// and reacts to the buttons' tags: 82 close, 83 reset, 84 to 88 band 0 to 4 on/off.
class SoundProfileEditDialog : public juce::Component
{
public:
    SoundProfileEditDialog();
    ~SoundProfileEditDialog() override;

    // Builds every child from the current size; the layout does not follow later resizes.
    void initContent(NVControlsListener* listener, MRImagesContainer& images);

    // Shows a profile: band buttons, points and curve, and the title "Custom profile N"
    // (N = index + 1 below 3, else index - 2: the main view's custom profiles are 3 to 5).
    void setProfile(const norvik::kalvostar::IIRComputations::SoundProfile& newProfile, int profileIndex);

    void paint(juce::Graphics& g) override;
    // Escape closes the editor as its close button does.
    bool keyPressed(const juce::KeyPress& key) override;

    const norvik::kalvostar::IIRComputations::SoundProfile& getProfile() const { return profile; }
    NVOnOffButton* getBandButton(int index) const { return bandButtons[(size_t)index].get(); }
    NVKickButton& getCloseButton() { return closeButton; }
    NVKickButton& getResetButton() { return resetButton; }
    juce::Label& getTitleLabel() { return titleLabel; }
    const std::vector<std::shared_ptr<juce::Label>>& getFrequencyLabels() const { return frequencyLabels; }
    const std::vector<std::shared_ptr<juce::Label>>& getDbLabels() const { return dbLabels; }
    NVTooltipComponent& getTooltipArea() { return tooltipArea; }

    std::shared_ptr<SoundProfileResponseCurve> curve;

private:
    void addScaleLabels(int w, int h);

    norvik::kalvostar::IIRComputations::SoundProfile profile;
    std::array<std::shared_ptr<NVOnOffButton>, norvik::kalvostar::IIRComputations::bandCount> bandButtons;
    NVKickButton closeButton{norvik::ControlTag::editorClose, nullptr, 1};
    NVKickButton resetButton{norvik::ControlTag::editorReset, nullptr, 2};
    juce::Label titleLabel;
    std::vector<std::shared_ptr<juce::Label>> frequencyLabels;
    std::vector<std::shared_ptr<juce::Label>> dbLabels;
    NVTooltipComponent tooltipArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SoundProfileEditDialog)
};
