#pragma once

#include "views/dialogs/DialogUnit.h"
#include "views/dialogs/KVDlgBase.h"

#include <cstdint>
#include <memory>

// Resets both units to factory state, step by step: asks, waits until the
// headphones are connected and the transmitter is on USB, then runs both resets
// on its ResetThread and shows the outcome. The owner keeps the dialog, and shows
// it with resetDialog and showModalDialog(dialog, false). Message thread only,
// except the reset thread, which touches only the two units.
class FactoryResetDlg : public KVDlgBase
{
public:
    static constexpr int askStep = 0;
    static constexpr int headphonesMissingStep = 1;
    static constexpr int transmitterMissingStep = 2;
    static constexpr int runningStep = 3;
    static constexpr int completeStep = 4;
    // A unit did not take the reset.
    static constexpr int failedStep = 5;

    class ResetThread;

    FactoryResetDlg(MRImagesContainer& images, IDialogUnit* headphones, IDialogUnit* transmitter);
    // Waits for a running reset to end: it acts on units that the owner keeps.
    ~FactoryResetDlg() override;

    void setStep(int newStep);
    int getStep() const { return step; }

    void resetDialog() override;
    void dialogClosed() override {}
    void buttonClicked(juce::Button* button) override;
    void resized() override;

    bool isResetRunning() const;
    // Waits up to timeoutMs for a running reset to end; true when none runs.
    bool waitForReset(int timeoutMs) const;

    NVKickButton& getNextButton() { return nextButton; }
    NVKickButton& getCancelButton() { return cancelButton; }
    NVKickButton& getDoneButton() { return doneButton; }
    juce::Label& getSecondLabel() { return secondLabel; }

private:
    friend class ResetThread;

    void showButtons(bool cancel, bool next, bool done);
    void showProgress(bool shown);
    // On the message thread, once both resets have returned.
    void resetFinished(int headphonesResult, int transmitterResult);

    std::shared_ptr<ResetThread> resetThread;
    IDialogUnit* headphones;
    IDialogUnit* transmitter;
    juce::Label secondLabel;
    int16_t step = -1;
    NVKickButton cancelButton{norvik::ControlTag::none, nullptr, 2};
    NVKickButton nextButton{norvik::ControlTag::none, nullptr, 2};
    NVKickButton doneButton{norvik::ControlTag::none, nullptr, 2};

    JUCE_DECLARE_WEAK_REFERENCEABLE(FactoryResetDlg)
    JUCE_DECLARE_NON_COPYABLE(FactoryResetDlg)
};

// "FactoryResetDlg::ResetThread": one run resets the headphones, then the
// transmitter, without holding the message-manager lock, and hands progress and
// results to its dialog on the message thread. Started again for every reset.
class FactoryResetDlg::ResetThread : public juce::Thread
{
public:
    ResetThread(FactoryResetDlg& dialog, IDialogUnit* headphones, IDialogUnit* transmitter);
    ~ResetThread() override;

    void run() override;

    static constexpr int startDelayMs = 150;

private:
    juce::WeakReference<FactoryResetDlg> dialog;
    IDialogUnit* const headphones;
    IDialogUnit* const transmitter;
};
