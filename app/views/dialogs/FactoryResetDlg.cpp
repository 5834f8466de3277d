/*
 * Walks the user through resetting two units and reports how it went. Next checks the connections
 * on every click and moves to a "missing" step or to the running step, which starts the
 * ResetThread. That thread calls the blocking factoryReset of each unit and posts progress and
 * results back to the message thread, where resetFinished picks the final step. The thread reaches
 * the dialog only through a weak reference, and the destructor waits for the thread before the
 * dialog goes.
 */
#include "views/dialogs/FactoryResetDlg.h"

#include "ui/KalvostarLookAndFeel.h"

FactoryResetDlg::FactoryResetDlg(MRImagesContainer& imageStore, IDialogUnit* headphonesUnit,
                                 IDialogUnit* transmitterUnit)
    : KVDlgBase(imageStore), headphones(headphonesUnit), transmitter(transmitterUnit)
{
    secondLabel.setFont(mainFont(12.0f));
    secondLabel.setJustificationType(juce::Justification::centred);
    addChildComponent(secondLabel);
    addButton(cancelButton, "Cancel");
    addButton(nextButton, "Next");
    addButton(doneButton, "Done");
    setTitleText("Factory reset");
    addProgressIndicator();
    setSize(defaultWidth, defaultHeight);
    // Created here but started only by Next. Other methods use the pointer without a null check,
    // so it has to exist for the dialog's whole life.
    resetThread = std::make_shared<ResetThread>(*this, headphones, transmitter);
}

FactoryResetDlg::~FactoryResetDlg()
{
    // Cleared before the wait, because the thread may still post messages while it finishes. Those
    // messages then find a null reference instead of a half-destroyed dialog.
    masterReference.clear();
    resetThread->signalThreadShouldExit();
    // Wakes the thread from its start delay, so a reset that has not begun is dropped at once. One
    // that is past the delay runs through both units, and the wait below has no time limit.
    resetThread->notify();
    resetThread->waitForThreadToExit(-1);
    resetThread.reset();
}

bool FactoryResetDlg::isResetRunning() const { return resetThread->isThreadRunning(); }

bool FactoryResetDlg::waitForReset(int timeoutMs) const { return resetThread->waitForThreadToExit(timeoutMs); }

void FactoryResetDlg::showButtons(bool cancel, bool next, bool done)
{
    cancelButton.setVisible(cancel);
    nextButton.setVisible(next);
    doneButton.setVisible(done);
}

void FactoryResetDlg::showProgress(bool shown)
{
    if (progressIndicator != nullptr)
        progressIndicator->setVisible(shown);
}

void FactoryResetDlg::setStep(int newStep)
{
    // Entering the current step again changes nothing, so Next with the headphones still missing
    // leaves the text as it is. The initial -1 lets the first askStep through.
    if (static_cast<int16_t>(newStep) == step)
        return;
    step = static_cast<int16_t>(newStep);
    showProgress(false);
    secondLabel.setVisible(false);

    switch (step)
    {
    case askStep:
        setMessageText("Performing a factory reset will restart your NORVIK devices.\nDo you want to continue?");
        showButtons(true, true, false);
        break;
    case headphonesMissingStep:
        setMessageText("Please connect the headphones to the computer via Bluetooth or USB...\n");
        showButtons(true, true, false);
        break;
    case transmitterMissingStep:
        setMessageText("Please connect the transmitter to the computer via USB...\n");
        showButtons(true, true, false);
        break;
    case runningStep:
        setMessageText("Running factory reset...\n");
        secondLabel.setText("Please do not unplug the devices or close the application\nuntil the reset is complete.",
                            juce::dontSendNotification);
        secondLabel.setVisible(true);
        // The previous run may have left the bar at 1.0, so it goes back to zero before it is
        // shown.
        setProgress(0.0f);
        showProgress(true);
        // With every button hidden, the user can neither cancel nor start a second run from here
        // while the units are being reset.
        showButtons(false, false, false);
        break;
    case completeStep:
        setMessageText("Factory reset complete.\nThe devices will restart automatically.");
        // The common code above has just hidden the bar; it is shown again here, full, since
        // resetFinished set it to 1.0.
        showProgress(true);
        showButtons(false, false, true);
        break;
    case failedStep:
        // The text names the units; see resetFinished.
        showButtons(false, false, true);
        break;
    default:
        setMessageText({});
        showButtons(false, false, false);
        break;
    }
}

void FactoryResetDlg::resetDialog() { setStep(askStep); }

void FactoryResetDlg::buttonClicked(juce::Button* button)
{
    if (button == &cancelButton || button == &doneButton)
    {
        closeDialog();
        return;
    }
    // Next counts only in the asking and the two missing steps; from runningStep on it is ignored.
    if (button != &nextButton || step > transmitterMissingStep)
        return;

    // Both units are checked afresh on each click, headphones first, so the dialog can go back
    // from the transmitter step to the headphones step. Any connection will do for the headphones,
    // but the transmitter must be on USB.
    if (headphones == nullptr || !headphones->isDeviceConnected())
        setStep(headphonesMissingStep);
    else if (transmitter == nullptr || !transmitter->isDeviceConnectedViaUSB())
        setStep(transmitterMissingStep);
    else
    {
        setStep(runningStep);
        setProgress(0.0f);
        // A run posts its result as its last act, so its thread may still be winding down when the
        // next reset is asked for. The short wait lets it end; if it is still running after 100
        // ms, no second run is started.
        resetThread->waitForThreadToExit(100);
        if (!resetThread->isThreadRunning())
            resetThread->startThread();
    }
}

void FactoryResetDlg::resetFinished(int headphonesResult, int transmitterResult)
{
    setProgress(1.0f);
    const bool headphonesOk = headphonesResult == 0;
    const bool transmitterOk = transmitterResult == 0;
    if (headphonesOk && transmitterOk)
        setStep(completeStep);
    else
    {
        const juce::String which = !headphonesOk && !transmitterOk ? "the headphones and the transmitter"
                                   : !headphonesOk                 ? "the headphones"
                                                                   : "the transmitter";
        setStep(failedStep);
        setMessageText("Factory reset failed on " + which + ".\nPlease check the connections and try again.");
    }
    // Only a unit that took the reset is powering off.
    if (headphonesOk && headphones != nullptr)
        headphones->reportPowerOff();
    if (transmitterOk && transmitter != nullptr)
        transmitter->reportPowerOff();
}

void FactoryResetDlg::resized()
{
    KVDlgBase::resized();
    // Both offsets use the cancel button's width, so Cancel and Next sit evenly about the middle
    // only while they are equally wide.
    const int half = cancelButton.getWidth() / 2;
    centreButton(cancelButton, getWidth() / 2 - half - buttonGap, buttonRowY);
    centreButton(nextButton, getWidth() / 2 + half + buttonGap, buttonRowY);
    centreButton(doneButton, getWidth() / 2, buttonRowY);
    const int messageWidth = messageLabel.getWidth();
    secondLabel.setBounds(getWidth() / 2 - messageWidth / 2, buttonRowY - 30, messageWidth, 50);
    if (progressIndicator != nullptr)
        progressIndicator->setCentrePosition(getWidth() / 2, buttonRowY - 48);
}

//==============================================================================
FactoryResetDlg::ResetThread::ResetThread(FactoryResetDlg& owner, IDialogUnit* headphonesUnit,
                                          IDialogUnit* transmitterUnit)
    : juce::Thread("FactoryResetDlg::ResetThread"), dialog(&owner), headphones(headphonesUnit),
      transmitter(transmitterUnit)
{
}

// The thread has to stop before its members go, because run() reads the dialog reference and the
// unit pointers.
FactoryResetDlg::ResetThread::~ResetThread()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit(-1);
}

void FactoryResetDlg::ResetThread::run()
{
    // notify() ends this delay early. The check that follows is the only point where a run can
    // still be called off.
    wait(startDelayMs);
    if (threadShouldExit())
        return;

    // Device work runs here, with no lock of the message thread held: the window
    // keeps painting and the units' own threads can reach it meanwhile.
    const int first = headphones != nullptr ? headphones->factoryReset() : 1;
    // The weak reference is copied into the message and tested when the message is handled, since
    // the dialog may have gone by then.
    juce::MessageManager::callAsync(
        [weak = dialog]
        {
            if (auto* d = weak.get())
                d->setProgress(0.5f);
        });
    // Runs even when the headphones failed, so one result never hides the other. A null unit
    // counts as 1, a failure: results 0 and 1 make resetFinished name only the transmitter.
    const int second = transmitter != nullptr ? transmitter->factoryReset() : 1;
    juce::MessageManager::callAsync(
        [weak = dialog, first, second]
        {
            if (auto* d = weak.get())
                d->resetFinished(first, second);
        });
}
