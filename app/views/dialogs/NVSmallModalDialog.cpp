#include "views/dialogs/NVSmallModalDialog.h"

#include <algorithm>
#include <vector>

namespace
{
// Boxes alive now; message thread only.
std::vector<NVSmallModalDialog*>& openMessages()
{
    static std::vector<NVSmallModalDialog*> boxes;
    return boxes;
}
} // namespace

NVSmallModalDialog* NVSmallModalDialog::showMessage(MRImagesContainer& images, const juce::String& title,
                                                    const juce::String& message, int buttonMask,
                                                    ButtonCallback callback, std::pair<int, int> size)
{
    for (auto* open : openMessages())
        if (open->isSameKind(title, message, buttonMask) && open->findDialogWindow() != nullptr)
        {
            open->findDialogWindow()->toFront(true);
            return open;
        }

    auto* dialog = new NVSmallModalDialog(images, buttonMask);
    dialog->setTitleText(title);
    dialog->setMessageText(message);
    dialog->setSize(defaultWidth, defaultHeight);
    if (size.first != 0 || size.second != 0)
        dialog->setSize(size.first, size.second);
    dialog->onButtonClicked = std::move(callback);
    showModalDialog(dialog, true);
    return dialog;
}

int NVSmallModalDialog::getNumOpenMessages() { return static_cast<int>(openMessages().size()); }

NVSmallModalDialog::NVSmallModalDialog(MRImagesContainer& imageStore, int mask)
    : KVDlgBase(imageStore), buttonMask(mask)
{
    addButton(closeButton, "Close");
    addButton(okButton, "OK");
    closeButton.setVisible((buttonMask & closeButtonBit) != 0);
    okButton.setVisible((buttonMask & okButtonBit) != 0);
    openMessages().push_back(this);
}

NVSmallModalDialog::~NVSmallModalDialog()
{
    auto& boxes = openMessages();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
}

bool NVSmallModalDialog::isSameKind(const juce::String& title, const juce::String& message, int mask) const
{
    return mask == buttonMask && titleLabel.getText() == title && messageLabel.getText() == message;
}

void NVSmallModalDialog::resized()
{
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
        closeDialog();
        return;
    }
    // The callback may close the box itself; closing is asynchronous, so this stays valid.
    if (!onButtonClicked(result, this))
        closeDialog();
}
