/*
 * Lays a splash over its parent and turns clicks into the result codes handed to onResult. The two
 * atomic flags decide whether it shows, but a changed flag has no effect on screen until
 * updateVisibility runs.
 */
#include "views/dialogs/ForceUpdateSplash.h"

#include "ui/KalvostarLookAndFeel.h"

ForceUpdateSplash::ForceUpdateSplash(MRImagesContainer& imageStore) : KVDlgBase(imageStore)
{
    titleLabel.setFont(mainFontBold(32.0f));
    messageLabel.setFont(mainFont(20.0f));
    addButton(cancelButton, "Cancel");
    updateButton.setImage({0, 0}, images.getImage("Button_Mgr_png"), 2);
    updateButton.setTexts("Update", {});
    updateButton.addListener(this);
    addAndMakeVisible(updateButton);
}

ForceUpdateSplash::~ForceUpdateSplash()
{
    cancelButton.removeListener(this);
    updateButton.removeListener(this);
}

void ForceUpdateSplash::updateVisibility()
{
    setVisible(headphonesUpdateRequired || transmitterUpdateRequired);
    toFront(false);
}

void ForceUpdateSplash::resized()
{
    // Looked up on each layout, so the base's lookAndFeelChanged, which calls resized, also picks
    // up a new palette.
    setBackgroundColour(findColour(overlayColourId));
    titleLabel.setBounds(0, 205, getWidth(), 47);
    messageLabel.setBounds(10, 264, juce::jmax(0, getWidth() - 20), 30);
    // The base's resized is not called here, so the row and gap it would set are set by hand.
    buttonRowY = 362;
    buttonGap = defaultButtonGap;
    // With equally wide buttons the facing edges lie 46 pixels either side of the middle, 92
    // apart.
    const int half = cancelButton.getWidth() / 2;
    centreButton(cancelButton, getWidth() / 2 - half - buttonGap, buttonRowY);
    centreButton(updateButton, getWidth() / 2 + half + buttonGap, buttonRowY);
}

void ForceUpdateSplash::buttonClicked(juce::Button* button)
{
    if (button == &cancelButton)
    {
        if (onResult)
            onResult(cancelResult);
        else
            setVisible(false);
    }
    else if (button == &updateButton)
    {
        if (onResult)
            onResult(updateResult);
    }
}
