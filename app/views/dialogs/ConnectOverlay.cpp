/*
 * Lays a picture with a close button over its parent, and can swap one sentence of that picture
 * for another. setNotConnectedChosen stores a flag and asks for a repaint; paint then covers the
 * old sentence with a matching gradient patch and writes the new text there. Clicking the button
 * only hides the component, and nothing here shows it again or resets the flag.
 */
#include "views/dialogs/ConnectOverlay.h"

#include "ui/KalvostarLookAndFeel.h"

ConnectOverlay::ConnectOverlay(std::shared_ptr<NVImage> background, std::shared_ptr<NVImage> closeImage)
    : NVComponentWithBackgroundImg(std::move(background)), closeButton(norvik::ControlTag::none, closeImage, 2)
{
    closeButton.setImage({0, 0}, std::move(closeImage), 2);
    closeButton.addListener(this);
    addAndMakeVisible(closeButton);
    // Virtual calls made while the base was being constructed could not reach this class's
    // override, so the button is placed once explicitly.
    resized();
}

ConnectOverlay::~ConnectOverlay() { closeButton.removeListener(this); }

// Keeps 8 pixels free at the right: with an overlay 800 wide and a button 24 wide, x is 768.
void ConnectOverlay::resized() { closeButton.setTopLeftPosition(getWidth() - closeButton.getWidth() - 8, 0); }

void ConnectOverlay::paint(juce::Graphics& g)
{
    NVComponentWithBackgroundImg::paint(g);
    if (!notConnectedChosen)
        return;
    // Over the picture's line, in the picture's card shading (#242424 at y 120
    // to #1A1A1A at y 470) and its text colour.
    const auto area = connectLineArea();
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff242424), 0.0f, 120.0f, juce::Colour(0xff1a1a1a), 0.0f, 470.0f, false));
    g.fillRect(area);
    g.setColour(juce::Colour(0xff9e9e9e));
    g.setFont(interFont(13.0f));
    g.drawFittedText(notConnectedChosenText, area, juce::Justification::centredTop, 2);
}

void ConnectOverlay::buttonClicked(juce::Button* button)
{
    if (button == &closeButton)
        setVisible(false);
}

void ConnectOverlay::setNotConnectedChosen(bool chosen)
{
    if (chosen == notConnectedChosen)
        return;
    notConnectedChosen = chosen;
    repaint();
}
