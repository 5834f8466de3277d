/*
 * Shows message boxes and passes their clicks to a callback. showMessage raises an open box of the
 * same kind or builds a new one, which then belongs to its window. The callback's answer to a
 * click decides whether the box closes or stays.
 */
#include "views/dialogs/NVSmallModalDialog.h"

#include <algorithm>

NVSmallModalDialog* NVSmallModalDialog::showMessage(MRImagesContainer& images, const juce::String& title,
                                                    const juce::String& message, int buttonMask,
                                                    ButtonCallback callback, std::pair<int, int> size)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A box whose window is already closing does not count: it is about to be deleted.
    for (auto* live : getLiveDialogs())
        if (auto* open = dynamic_cast<NVSmallModalDialog*>(live))
            if (auto* window = open->findDialogWindow();
                window != nullptr && window->isCurrentlyModal(false) && open->isSameKind(title, message, buttonMask))
            {
                window->toFront(true);
                return open;
            }

    auto* dialog = new NVSmallModalDialog(images, buttonMask);
    dialog->setTitleText(title);
    dialog->setMessageText(message);
    // The size has to be set before showModalDialog, which reads it for the window.
    dialog->setSize(defaultWidth, defaultHeight);
    if (size.first != 0 || size.second != 0)
        dialog->setSize(size.first, size.second);
    dialog->onButtonClicked = std::move(callback);
    // The window owns the box, so the returned pointer is good only until that window goes, and
    // the caller must not delete it.
    showModalDialog(dialog, true);
    return dialog;
}

int NVSmallModalDialog::getNumOpenMessages()
{
    const auto& live = getLiveDialogs();
    // Counts each box that still exists, including one whose window is closing, which showMessage
    // would no longer reuse.
    return static_cast<int>(std::count_if(live.begin(), live.end(),
                                          [](KVDlgBase* dialog)
                                          { return dynamic_cast<NVSmallModalDialog*>(dialog) != nullptr; }));
}

NVSmallModalDialog::NVSmallModalDialog(MRImagesContainer& imageStore, int mask)
    : KVDlgBase(imageStore), buttonMask(mask)
{
    addButton(closeButton, "Close");
    addButton(okButton, "OK");
    // Must come after addButton, which makes each button visible whatever the mask says.
    closeButton.setVisible((buttonMask & closeButtonBit) != 0);
    okButton.setVisible((buttonMask & okButtonBit) != 0);
}

bool NVSmallModalDialog::isSameKind(const juce::String& title, const juce::String& message, int mask) const
{
    // Compares the texts the labels show now, so a box whose message was changed after opening no
    // longer matches the old one.
    return mask == buttonMask && titleLabel.getText() == title && messageLabel.getText() == message;
}

void NVSmallModalDialog::resized()
{
    // Goes first because it sets buttonRowY and buttonGap, used below. With a width of 608 and
    // buttons 100 wide, left is 208 and right is 400.
    KVDlgBase::resized();
    const int half = closeButton.getWidth() / 2;
    const int left = getWidth() / 2 - half - buttonGap;
    const int right = getWidth() / 2 + half + buttonGap;
    const int centre = getWidth() / 2;
    if ((buttonMask & closeButtonBit) != 0 && (buttonMask & okButtonBit) != 0)
    {
        // Asked for by no caller: "Close" left, "OK" right.
        centreButton(closeButton, left, buttonRowY);
        centreButton(okButton, right, buttonRowY);
    }
    else if ((buttonMask & closeButtonBit) != 0)
        centreButton(closeButton, centre, buttonRowY);
    else if ((buttonMask & okButtonBit) != 0)
        centreButton(okButton, centre, buttonRowY);
}

void NVSmallModalDialog::buttonClicked(juce::Button* button)
{
    // Without a callback any button simply closes the box.
    if (!onButtonClicked)
    {
        closeDialog();
        return;
    }
    int result = 0;
    if (button == &closeButton)
        result = closeButtonBit;
    else if (button == &okButton)
        result = okButtonBit;
    else
    {
        // A button that is neither of the two closes the box without asking the callback.
        closeDialog();
        return;
    }
    // The callback may close the box itself; closing is asynchronous, so this stays valid.
    if (!onButtonClicked(result, this))
        closeDialog();
}
