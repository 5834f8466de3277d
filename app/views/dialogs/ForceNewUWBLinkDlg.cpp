#include "views/dialogs/ForceNewUWBLinkDlg.h"

#include "ui/tables/OptionTables.h"
#include "views/dialogs/NVSmallModalDialog.h"

namespace
{
juce::String wirelessModeLabel() { return juce::String(AudioModeOptions.at(1).label); }

bool anyNonZero(const norvik::kalvostar::UwbConfigValues& c)
{
    return c.value0 != 0 || c.value1 != 0 || c.value2 != 0 || c.value3 != 0 || c.value4.value_or(0) != 0;
}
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
    // The list goes back into both units: a number outside 0 to 255 or a piece
    // that is no number makes it unusable rather than wrapped or thrown.
    auto list = norvik::kalvostar::parseUwbConfigListExact(text).value_or(norvik::kalvostar::UwbConfigValues{});
    if (anyNonZero(list))
    {
        juce::Random random;
        const int a = random.nextInt(255);
        int b = random.nextInt(255);
        while (b == a)
            b = random.nextInt(255);
        list.value2 = static_cast<uint8_t>(a);
        list.value3 = static_cast<uint8_t>(b);
    }
    else
    {
        const bool hadFifth = list.value4.has_value();
        list = {};
        if (hadFifth)
            list.value4 = 0;
    }
    newConfig = list;
}

void ForceNewUWBLinkDlg::resetDialog()
{
    newConfig = {};
    setStep(0);
}

void ForceNewUWBLinkDlg::dialogClosed()
{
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
            NVSmallModalDialog::showMessage(images, title, transmitterNotOnUsbMessage,
                                            NVSmallModalDialog::closeButtonBit, {});
        break;
    case 2:
    {
        bool written = false;
        if (anyNonZero(newConfig))
        {
            const auto text = norvik::kalvostar::formatUwbConfigList(newConfig);
            const bool ok1 = headphones != nullptr && headphones->setUwbConfig(text);
            const bool ok2 = transmitter != nullptr && transmitter->setUwbConfig(text);
            written = ok1 && ok2;
        }
        if (written)
            setStep(3);
        else
            NVSmallModalDialog::showMessage(images, title, pairingProblemMessage, NVSmallModalDialog::closeButtonBit,
                                            {});
        break;
    }
    default:
        break;
    }
}

void ForceNewUWBLinkDlg::resized()
{
    KVDlgBase::resized();
    const int half = cancelButton.getWidth() / 2;
    centreButton(cancelButton, getWidth() / 2 - half - buttonGap, buttonRowY);
    centreButton(doneButton, getWidth() / 2, buttonRowY);
    centreButton(nextButton, getWidth() / 2 + half + buttonGap, buttonRowY);
}
