#pragma once

#include "ui/NVButtons.h"
#include "ui/NVPanels.h"

// The picture the main view lays over its content while no unit is connected,
// with a close button in its top-right corner that only hides it.
class ConnectOverlay : public NVComponentWithBackgroundImg, public juce::Button::Listener
{
public:
    ConnectOverlay(std::shared_ptr<NVImage> background, std::shared_ptr<NVImage> closeImage);
    ~ConnectOverlay() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    NVKickButton& getCloseButton() { return closeButton; }

private:
    NVKickButton closeButton;

    JUCE_DECLARE_NON_COPYABLE(ConnectOverlay)
};
