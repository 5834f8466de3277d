#pragma once

#include "ui/NVButtons.h"
#include "ui/NVPanels.h"

// The picture the main view lays over its content while no unit is connected,
// with a close button in its top-right corner that only hides it. The picture
// says the connection starts by itself; after the user chose "not connected"
// it does not, and the overlay says what to do instead.
class ConnectOverlay : public NVComponentWithBackgroundImg, public juce::Button::Listener
{
public:
    // The picture's line that the text below replaces, at the overlay's size.
    static constexpr const char* notConnectedChosenText =
        "You chose \"not connected\" in the device menu at the top right.\nChoose your headphones there to connect "
        "them again.";

    ConnectOverlay(std::shared_ptr<NVImage> background, std::shared_ptr<NVImage> closeImage);
    ~ConnectOverlay() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;

    void setNotConnectedChosen(bool chosen);
    bool isNotConnectedChosen() const { return notConnectedChosen; }
    // Where the picture's line about connecting by itself stands.
    static juce::Rectangle<int> connectLineArea() { return {300, 373, 496, 36}; }

    NVKickButton& getCloseButton() { return closeButton; }

private:
    NVKickButton closeButton;
    bool notConnectedChosen = false;

    JUCE_DECLARE_NON_COPYABLE(ConnectOverlay)
};
