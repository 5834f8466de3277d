#pragma once

#include "versions/UwbConfigList.h"
#include "views/dialogs/DialogUnit.h"
#include "views/dialogs/KVDlgBase.h"

#include <cstdint>
#include <functional>

// Forces a new pairing of the wireless link: reads the transmitter's
// "uwb_config", replaces its third and fourth numbers with two different random
// ones, lets both units blink and writes the new list into both. The owner keeps
// the dialog, and shows it with resetDialog and showModalDialog(dialog, false).
// Message thread only.
class ForceNewUWBLinkDlg : public KVDlgBase
{
public:
    ForceNewUWBLinkDlg(MRImagesContainer& images, IDialogUnit* headphones, IDialogUnit* transmitter);
    ~ForceNewUWBLinkDlg() override;

    void setStep(int newStep);
    int getStep() const { return step; }

    void resetDialog() override;
    void dialogClosed() override;
    void buttonClicked(juce::Button* button) override;
    void resized() override;

    const norvik::kalvostar::UwbConfigValues& getNewConfig() const { return newConfig; }
    const juce::String& getTitle() const { return title; }
    NVKickButton& getNextButton() { return nextButton; }
    NVKickButton& getCancelButton() { return cancelButton; }
    NVKickButton& getDoneButton() { return doneButton; }

    // How the dialog reports a problem; a message box ("Close") unless replaced.
    std::function<void(const juce::String& title, const juce::String& message)> reportProblem;
    // Draws one new number of the list, 0 to 254; a randomly seeded generator
    // unless replaced.
    std::function<int()> drawNumber;

    static const juce::String transmitterNotOnUsbMessage;
    static const juce::String pairingProblemMessage;

private:
    void makeNewConfig();
    void showButtons(bool cancel, bool next, bool done);

    int16_t step = -1;
    IDialogUnit* headphones;
    IDialogUnit* transmitter;
    NVKickButton nextButton{norvik::ControlTag::none, nullptr, 2};
    NVKickButton cancelButton{norvik::ControlTag::none, nullptr, 2};
    NVKickButton doneButton{norvik::ControlTag::none, nullptr, 2};
    juce::Random random;
    juce::String title;
    norvik::kalvostar::UwbConfigValues newConfig;

    JUCE_DECLARE_NON_COPYABLE(ForceNewUWBLinkDlg)
};
