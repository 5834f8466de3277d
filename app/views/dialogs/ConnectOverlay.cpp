#include "views/dialogs/ConnectOverlay.h"

ConnectOverlay::ConnectOverlay(std::shared_ptr<NVImage> background, std::shared_ptr<NVImage> closeImage)
    : NVComponentWithBackgroundImg(std::move(background)), closeButton(-1, closeImage, 2)
{
    closeButton.setImage({0, 0}, std::move(closeImage), 2);
    closeButton.addListener(this);
    addAndMakeVisible(closeButton);
    resized();
}

ConnectOverlay::~ConnectOverlay() { closeButton.removeListener(this); }

void ConnectOverlay::resized() { closeButton.setTopLeftPosition(getWidth() - closeButton.getWidth() - 8, 0); }

void ConnectOverlay::buttonClicked(juce::Button* button)
{
    if (button == &closeButton)
        setVisible(false);
}
