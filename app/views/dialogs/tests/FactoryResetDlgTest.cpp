/*
 * Drives the factory reset dialog without a window, by clicks on Next, and reads its step, its
 * labels and the calls two fake units recorded. A click first looks for the headphones, then for
 * the transmitter, and only with both present starts the resets on a background thread. The
 * outcome comes back through the message loop, so the tests wait with pumpUntil before they read
 * it. A unit whose reset returned 0 is then reported as powering off, and any other result names
 * the unit in the message. A finished dialog needs resetDialog before its next run.
 */
#include "views/dialogs/FactoryResetDlg.h"

#include "DialogTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class FactoryReset : public dialog_testing::TwoUnitDialogTest<FactoryResetDlg>
{
protected:
    FactoryReset() { dialog->resetDialog(); }
    // Deleting the dialog waits for a running reset, and a held fake waits without a time limit.
    // Both events are therefore signalled first, or a test that stopped half way would hang here.
    ~FactoryReset() override
    {
        headphones.releaseReset.signal();
        transmitter.releaseReset.signal();
        dialog.reset();
    }

    // The indicator can be null, as a dialog whose bar pictures are not loaded has none.
    bool progressShown() const
    {
        return dialog->getProgressIndicator() != nullptr && dialog->getProgressIndicator()->isVisible();
    }
};
} // namespace

TEST_F(FactoryReset, ResetsBothUnitsOffTheMessageThreadAndCompletes)
{
    headphones.onUsb = false; // Bluetooth only is enough for the headphones
    EXPECT_EQ(dialog->getTitleLabel().getText(), "Factory reset");
    EXPECT_EQ(dialog->getMessageLabel().getText(),
              "Performing a factory reset will restart your NORVIK devices.\nDo you want to continue?");
    ASSERT_NE(dialog->getProgressIndicator(), nullptr);
    EXPECT_FALSE(progressShown());

    next();
    EXPECT_EQ(dialog->getStep(), FactoryResetDlg::runningStep);
    EXPECT_EQ(dialog->getMessageLabel().getText(), "Running factory reset...\n");
    EXPECT_TRUE(dialog->getSecondLabel().isVisible());
    EXPECT_TRUE(progressShown());
    EXPECT_FALSE(dialog->getNextButton().isVisible());
    EXPECT_FALSE(dialog->getCancelButton().isVisible());
    EXPECT_FALSE(dialog->getDoneButton().isVisible());

    ASSERT_TRUE(pumpUntil([&] { return dialog->getStep() == FactoryResetDlg::completeStep; }));
    EXPECT_EQ(dialog->getMessageLabel().getText(), "Factory reset complete.\nThe devices will restart automatically.");
    EXPECT_TRUE(dialog->getDoneButton().isVisible());
    EXPECT_FALSE(dialog->getSecondLabel().isVisible());
    // The bar stays up on the last page, filled to 1.0, while the second label goes.
    EXPECT_TRUE(progressShown());
    EXPECT_FLOAT_EQ(dialog->getProgressIndicator()->getValue(), 1.0f);

    // The whole lists are compared, so this also proves the order: a unit is reported as powering
    // off after its own reset, and nothing else is asked of it.
    EXPECT_EQ(headphones.callList(), (std::vector<std::string>{"factoryReset", "reportPowerOff"}));
    EXPECT_EQ(transmitter.callList(), (std::vector<std::string>{"factoryReset", "reportPowerOff"}));
    // The fake starts these flags as true, so false shows that the reset ran and noted its thread.
    // A reset that held the message manager's lock would block the window just as one on the
    // message thread would.
    EXPECT_FALSE(headphones.resetOnMessageThread);
    EXPECT_FALSE(headphones.resetHeldMessageManagerLock);
    EXPECT_FALSE(transmitter.resetHeldMessageManagerLock);
}

TEST_F(FactoryReset, WaitsUntilBothUnitsArePresent)
{
    headphones.connected = false;
    next();
    EXPECT_EQ(dialog->getStep(), FactoryResetDlg::headphonesMissingStep);
    EXPECT_EQ(dialog->getMessageLabel().getText(),
              "Please connect the headphones to the computer via Bluetooth or USB...\n");

    headphones.connected = true;
    transmitter.onUsb = false; // the transmitter over Bluetooth only is not enough
    next();
    EXPECT_EQ(dialog->getStep(), FactoryResetDlg::transmitterMissingStep);
    EXPECT_EQ(dialog->getMessageLabel().getText(), "Please connect the transmitter to the computer via USB...\n");
    EXPECT_TRUE(dialog->getNextButton().isVisible());
    // Nothing may be sent while either unit is missing, or one of the pair would be reset alone.
    EXPECT_TRUE(headphones.callList().empty());
    EXPECT_TRUE(transmitter.callList().empty());

    transmitter.onUsb = true;
    next();
    EXPECT_EQ(dialog->getStep(), FactoryResetDlg::runningStep);
}

// A unit that did not take the reset is named, and only the other one is reported as powering off.
TEST_F(FactoryReset, AFailedUnitIsReported)
{
    struct Case
    {
        int headphonesResult, transmitterResult;
        const char* message;
        int headphonesPowerOff, transmitterPowerOff;
    };
    // Any result but 0 is a failure. In the first row the headphones return 26 and the transmitter
    // 0, so the message names the headphones and only the transmitter is reported as powering off
    // (0 and 1). Both units still get their one factoryReset call, so a failure of the first does
    // not spare the second.
    const Case cases[] = {
        {26, 0, "Factory reset failed on the headphones.\nPlease check the connections and try again.", 0, 1},
        {0, 7, "Factory reset failed on the transmitter.\nPlease check the connections and try again.", 1, 0},
        {1, 22,
         "Factory reset failed on the headphones and the transmitter.\nPlease check the connections and try again.", 0,
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        headphones.clear();
        transmitter.clear();
        headphones.resetResult = c.headphonesResult;
        transmitter.resetResult = c.transmitterResult;
        dialog->resetDialog();
        next();
        ASSERT_TRUE(pumpUntil([&] { return dialog->getStep() == FactoryResetDlg::failedStep; }));
        EXPECT_EQ(dialog->getMessageLabel().getText(), c.message);
        EXPECT_TRUE(dialog->getDoneButton().isVisible());
        EXPECT_FALSE(dialog->getNextButton().isVisible());
        EXPECT_EQ(headphones.count("factoryReset"), 1);
        EXPECT_EQ(transmitter.count("factoryReset"), 1);
        EXPECT_EQ(headphones.count("reportPowerOff"), c.headphonesPowerOff);
        EXPECT_EQ(transmitter.count("reportPowerOff"), c.transmitterPowerOff);
        // The next round changes the fakes and starts a new run on the same dialog, so this run
        // must be over first.
        ASSERT_TRUE(dialog->waitForReset(2000));
    }
}

TEST_F(FactoryReset, ARunningResetIsNotStartedTwiceAndTheWindowStaysLive)
{
    headphones.holdReset = true;
    next();
    // The fake records the call before it waits, so a count of 1 means that the background thread
    // has entered the headphones' reset.
    ASSERT_TRUE(pumpUntil([&] { return headphones.count("factoryReset") == 1; }));
    EXPECT_TRUE(dialog->isResetRunning());

    // The message thread is free while a unit resets: it keeps handling messages.
    bool delivered = false;
    juce::MessageManager::callAsync([&] { delivered = true; });
    EXPECT_TRUE(pumpUntil([&] { return delivered; }));

    // "Next" is hidden now; a click that still arrives does nothing.
    dialog->buttonClicked(&dialog->getNextButton());
    // Asking for the first step makes the next click look like a fresh start. The dialog must
    // still show the running step, and the counts below stay at 1 for each unit.
    dialog->setStep(FactoryResetDlg::askStep);
    dialog->buttonClicked(&dialog->getNextButton());
    EXPECT_EQ(dialog->getStep(), FactoryResetDlg::runningStep);

    headphones.releaseReset.signal();
    ASSERT_TRUE(pumpUntil([&] { return dialog->getStep() == FactoryResetDlg::completeStep; }));
    EXPECT_EQ(headphones.count("factoryReset"), 1);
    EXPECT_EQ(transmitter.count("factoryReset"), 1);

    // resetDialog brings it back to the start for the next showing.
    dialog->resetDialog();
    EXPECT_EQ(dialog->getStep(), FactoryResetDlg::askStep);
    EXPECT_TRUE(dialog->getNextButton().isVisible());
}

TEST_F(FactoryReset, DeletingTheDialogWaitsForARunningReset)
{
    headphones.holdReset = true;
    next();
    ASSERT_TRUE(pumpUntil([&] { return headphones.count("factoryReset") == 1; }));
    // The signal has to come from another thread, because this one is about to block in the
    // dialog's destructor.
    juce::Thread::launch([this] { headphones.releaseReset.signal(); });
    dialog.reset();
    // The thread finished its run; what it posted finds no dialog.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(transmitter.count("factoryReset"), 1);
    // Both resets succeeded, yet no power-off is reported: that belongs to the handling of the
    // posted result, which needs the dialog.
    EXPECT_EQ(headphones.count("reportPowerOff"), 0);
}
