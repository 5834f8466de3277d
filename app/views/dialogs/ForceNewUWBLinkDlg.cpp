/*
 * Leads the user through giving both units a new shared link configuration. Step 0 asks, step 1
 * waits for the transmitter on USB, step 2 draws the configuration and has the units blink, and
 * step 3 confirms success. newConfig carries the values from the entry into step 2 to the Next
 * click that writes them. Problems go through reportProblem and leave the step unchanged, so the
 * same button serves as a retry.
 */
#include "views/dialogs/ForceNewUWBLinkDlg.h"

#include "ui/tables/OptionTables.h"
#include "views/dialogs/LinkPairing.h"
#include "views/dialogs/NVSmallModalDialog.h"

namespace
{
juce::String wirelessModeLabel() { return juce::String(AudioModeOptions.at(1).label); }
} // namespace

const juce::String ForceNewUWBLinkDlg::transmitterNotOnUsbMessage =
    "Can't find the transmitter connected via USB.\n Please check the connection and try again.";
const juce::String ForceNewUWBLinkDlg::pairingProblemMessage =
    "Some problem when asked the device to process pairing.\nPlease try again.";

ForceNewUWBLinkDlg::ForceNewUWBLinkDlg(MRImagesContainer& imageStore, IDialogUnit* headphonesUnit,
                                       IDialogUnit* transmitterUnit)
    : KVDlgBase(imageStore), headphones(headphonesUnit), transmitter(transmitterUnit)
{
    addButton(cancelButton, "Cancel");
    addButton(nextButton, "Next");
    addButton(doneButton, "Done");
    title = "Force new " + wirelessModeLabel() + " link pairing";
    setTitleText(title);
    reportProblem = [this](const juce::String& t, const juce::String& m)
    { NVSmallModalDialog::showMessage(images, t, m, NVSmallModalDialog::closeButtonBit, {}); };
    drawNumber = [this] { return random.nextInt(255); };
    setSize(defaultWidth, defaultHeight);
}

ForceNewUWBLinkDlg::~ForceNewUWBLinkDlg() = default;

void ForceNewUWBLinkDlg::showButtons(bool cancel, bool next, bool done)
{
    cancelButton.setVisible(cancel);
    nextButton.setVisible(next);
    doneButton.setVisible(done);
}

void ForceNewUWBLinkDlg::setStep(int newStep)
{
    // There is no early return for an unchanged step: each entry into step 2 reads the transmitter
    // again and draws new numbers.
    step = static_cast<int16_t>(newStep);
    switch (step)
    {
    case 0:
        setMessageText("This process allows you to force pairing of the " + wirelessModeLabel() +
                       " link between\ntransmitter and headphones. Do you want to continue?");
        showButtons(true, true, false);
        break;
    case 1:
        setMessageText("Please connect the transmitter via USB to this computer...");
        showButtons(true, true, false);
        break;
    case 2:
        setMessageText("The LEDs on the devices that will be paired are now blinking.\nDo you want to proceed?");
        // This also starts the transmitter's blinking, because identify() both blinks and returns
        // the current configuration. That is why only the headphones are told to identify below.
        makeNewConfig();
        if (headphones != nullptr)
            headphones->identify();
        showButtons(true, true, false);
        break;
    case 3:
        setMessageText("Pairing complete. Enjoy your product!");
        if (transmitter != nullptr)
            transmitter->identifyOff();
        if (headphones != nullptr)
            headphones->identifyOff();
        showButtons(false, false, true);
        break;
    default:
        showButtons(false, false, false);
        break;
    }
}

void ForceNewUWBLinkDlg::makeNewConfig()
{
    const auto text = transmitter != nullptr ? transmitter->identify() : std::string();
    newConfig = link_pairing::makeNewLinkConfig(text, drawNumber);
}

void ForceNewUWBLinkDlg::resetDialog()
{
    // Drops the numbers of an earlier round, so a cancelled pairing leaves nothing behind for
    // getNewConfig.
    newConfig = {};
    setStep(0);
}

void ForceNewUWBLinkDlg::dialogClosed()
{
    // Sent whatever the step, since closing at step 2 would otherwise leave the units blinking.
    if (transmitter != nullptr)
        transmitter->identifyOff();
    if (headphones != nullptr)
        headphones->identifyOff();
}

void ForceNewUWBLinkDlg::buttonClicked(juce::Button* button)
{
    if (button == &cancelButton || button == &doneButton)
    {
        closeDialog();
        return;
    }
    if (button != &nextButton)
        return;

    // Asked anew on every click, so plugging in the cable and pressing Next is enough. With USB
    // already present, step 0 goes straight to step 2.
    const bool transmitterOnUsb = transmitter != nullptr && transmitter->isDeviceConnectedViaUSB();
    switch (step)
    {
    case 0:
        setStep(transmitterOnUsb ? 2 : 1);
        break;
    case 1:
        if (transmitterOnUsb)
            setStep(2);
        else
            reportProblem(title, transmitterNotOnUsbMessage);
        break;
    case 2:
    {
        // Turns a unit into a write function that returns false for a null pointer, so a missing
        // unit is handled like one that refused the configuration.
        const auto write = [](IDialogUnit* unit)
        { return [unit](const std::string& text) { return unit != nullptr && unit->setUwbConfig(text); }; };
        // Anything but "written" keeps step 2 and newConfig, so another Next sends the same
        // numbers again instead of drawing new ones.
        if (link_pairing::writeLinkConfig(newConfig, write(headphones), write(transmitter)) ==
            link_pairing::PairingWrite::written)
            setStep(3);
        else
            reportProblem(title, pairingProblemMessage);
        break;
    }
    default:
        break;
    }
}

void ForceNewUWBLinkDlg::resized()
{
    KVDlgBase::resized();
    // Half the cancel button's width serves both sides, which places Cancel and Next evenly about
    // the middle if their widths match.
    const int half = cancelButton.getWidth() / 2;
    centreButton(cancelButton, getWidth() / 2 - half - buttonGap, buttonRowY);
    centreButton(doneButton, getWidth() / 2, buttonRowY);
    centreButton(nextButton, getWidth() / 2 + half + buttonGap, buttonRowY);
}
