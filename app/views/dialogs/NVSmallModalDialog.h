#pragma once

#include "views/dialogs/KVDlgBase.h"

#include <functional>
#include <utility>

// The program's message box: a title, a message and "Close" and/or "OK".
// Message thread only.
class NVSmallModalDialog : public KVDlgBase
{
public:
    enum Buttons : int
    {
        closeButtonBit = 1,
        okButtonBit = 2,
    };

    // Gets 1 for "Close", 2 for "OK"; returning true keeps the box open.
    using ButtonCallback = std::function<bool(int result, NVSmallModalDialog* dialog)>;

    // Shows a new box in its own modal window, which deletes it, and returns it.
    // While a box with the same title, message and buttons is open, that box is
    // brought to the front and returned instead, so repeated reports do not
    // pile up (the new callback is then dropped). size (0, 0) keeps 608 by 230.
    static NVSmallModalDialog* showMessage(MRImagesContainer& images, const juce::String& title,
                                           const juce::String& message, int buttonMask, ButtonCallback callback,
                                           std::pair<int, int> size = {0, 0});

    // Open boxes, for the owner's tests and its shutdown.
    static int getNumOpenMessages();

    NVSmallModalDialog(MRImagesContainer& images, int buttonMask);

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void resetDialog() override {}
    void dialogClosed() override {}

    NVKickButton& getCloseButton() { return closeButton; }
    NVKickButton& getOkButton() { return okButton; }
    int getButtonMask() const { return buttonMask; }

    ButtonCallback onButtonClicked;

private:
    bool isSameKind(const juce::String& title, const juce::String& message, int mask) const;

    NVKickButton closeButton{norvik::ControlTag::none, nullptr, 2};
    NVKickButton okButton{norvik::ControlTag::none, nullptr, 2};
    int buttonMask = closeButtonBit;

    JUCE_DECLARE_NON_COPYABLE(NVSmallModalDialog)
};
