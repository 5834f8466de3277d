// Dialogs in real modal windows; run by with_window_manager.sh.
#include "views/dialogs/FactoryResetDlg.h"
#include "views/dialogs/ForceNewUWBLinkDlg.h"
#include "views/dialogs/NVSmallModalDialog.h"
#include "views/dialogs/ProgressBackgroundThread.h"

#include "FakeDialogUnit.h"
#include "ui/KalvostarLookAndFeel.h"

#include "view-testing/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using view_testing::loadedImages;

// Runs the message loop for the whole given time, so posted clicks and window changes get handled.
// Where there is a condition to wait for, the tests use pumpUntil instead.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// triggerClick only posts the click, so the button's listener has not run when it returns. The
// pump lets it run before the caller looks at the result.
void click(juce::Button& button)
{
    button.triggerClick();
    pump();
}

// A dialog that the test itself owns, on the stack or in a unique_ptr, so that it can be looked at
// after its window has gone. It counts the dialogClosed calls, because a wrong second call matters
// as much as a missing one.
struct KeptDialog : KVDlgBase
{
    KeptDialog() : KVDlgBase(loadedImages()) { setSize(400, 200); }
    void resetDialog() override {}
    void dialogClosed() override { ++closedCount; }
    void buttonClicked(juce::Button*) override {}
    int closedCount = 0;
};

// Puts the program's look-and-feel in place before a test opens its first window, and takes it
// away again only after the message boxes have gone.
class DialogWindows : public testing::Test
{
protected:
    DialogWindows() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~DialogWindows() override
    {
        // Close what a failed test left open.
        for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
            juce::ModalComponentManager::getInstance()->getModalComponent(i)->exitModalState(0);
        // exitModalState takes full effect in later messages, so the loop has to run until the
        // boxes are gone. Otherwise they would still be open when the next test counts them.
        pumpUntil([] { return NVSmallModalDialog::getNumOpenMessages() == 0; });
        // Members are destroyed after this body, so the default is dropped here while lookAndFeel
        // still exists.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    KalvostarLookAndFeel lookAndFeel;
};
} // namespace

TEST_F(DialogWindows, MessageBoxOpensAModalWindowOfItsSize)
{
    auto* box = NVSmallModalDialog::showMessage(loadedImages(), "Title", "Message", 1, {});
    ASSERT_NE(box, nullptr);
    auto* window = box->findDialogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "NORVIK HEADPHONES");
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isCurrentlyModal());
    EXPECT_EQ(window->getWidth(), 608);
    EXPECT_EQ(window->getHeight(), 230);
    EXPECT_EQ(box->getTitleLabel().getText(), "Title");
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 1);

    click(box->getCloseButton()); // no callback: closes
    EXPECT_TRUE(pumpUntil([] { return NVSmallModalDialog::getNumOpenMessages() == 0; }));

    // An explicit size replaces the 608 x 230 checked above.
    auto* sized = NVSmallModalDialog::showMessage(loadedImages(), "Title", "Message", 1, {}, {500, 300});
    EXPECT_EQ(sized->findDialogWindow()->getWidth(), 500);
    EXPECT_EQ(sized->findDialogWindow()->getHeight(), 300);
    sized->closeDialog();
    EXPECT_TRUE(pumpUntil([] { return NVSmallModalDialog::getNumOpenMessages() == 0; }));
}

// The callback's return value decides what a click does: true leaves the box up, false lets it
// close.
TEST_F(DialogWindows, ACallbackThatReturnsTrueKeepsTheBoxOpen)
{
    std::vector<int> results;
    bool keep = true;
    auto* box = NVSmallModalDialog::showMessage(loadedImages(), "Title", "OK only", 2,
                                                [&](int result, NVSmallModalDialog*)
                                                {
                                                    results.push_back(result);
                                                    return keep;
                                                });
    // Called with 2, the box offers OK and hides the close button. A click on OK then hands 2 to
    // the callback, as the results below show.
    EXPECT_FALSE(box->getCloseButton().isVisible());
    EXPECT_TRUE(box->getOkButton().isVisible());
    click(box->getOkButton());
    // Closing needs the message loop, so a look straight after the click could miss a box that is
    // about to close. The extra 100 ms gives it time to go.
    pump(100);
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 1);
    // The callback captured keep by reference, so the same box now gets the other answer at its
    // next click.
    keep = false;
    click(box->getOkButton());
    EXPECT_TRUE(pumpUntil([] { return NVSmallModalDialog::getNumOpenMessages() == 0; }));
    EXPECT_EQ(results, (std::vector<int>{2, 2}));
}

TEST_F(DialogWindows, TheSameMessageIsOpenOnlyOnce)
{
    auto* first =
        NVSmallModalDialog::showMessage(loadedImages(), "NORVIK HEADPHONES", "Error while connecting to device", 1, {});
    auto* again =
        NVSmallModalDialog::showMessage(loadedImages(), "NORVIK HEADPHONES", "Error while connecting to device", 1, {});
    EXPECT_EQ(first, again);
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 1);

    // The title is the same as before and only the message differs, which is enough to make it
    // another box.
    auto* other = NVSmallModalDialog::showMessage(loadedImages(), "NORVIK HEADPHONES", "Another message", 1, {});
    EXPECT_NE(other, first);
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 2);

    // A box that is closing is not handed out again.
    other->closeDialog();
    // The loop has not run since closeDialog, so the closing box may still exist. Handing it out
    // would give the caller a box that is about to vanish.
    auto* replacement = NVSmallModalDialog::showMessage(loadedImages(), "NORVIK HEADPHONES", "Another message", 1, {});
    EXPECT_NE(replacement, other);
    replacement->closeDialog();
    first->closeDialog();
    EXPECT_TRUE(pumpUntil([] { return NVSmallModalDialog::getNumOpenMessages() == 0; }));
    // Once closed, the same message opens again.
    auto* later =
        NVSmallModalDialog::showMessage(loadedImages(), "NORVIK HEADPHONES", "Error while connecting to device", 1, {});
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 1);
    // This only starts the closing; the fixture's destructor runs the loop until the box is gone.
    later->closeDialog();
}

// Close button, Escape and closeDialog must all end the same way: one dialogClosed call, no window
// left, and a dialog that can be shown again. Using the same dialog in each round checks the last
// point.
TEST_F(DialogWindows, AKeptDialogSurvivesItsWindowAndIsToldOnce)
{
    KeptDialog dialog;
    for (int way = 0; way < 3; ++way)
    {
        SCOPED_TRACE(way);
        dialog.closedCount = 0;
        // With false the dialog stays the caller's. It lives on the stack here, so a window that
        // deleted it would break the test.
        KVDlgBase::showModalDialog(&dialog, false);
        auto* window = dialog.findDialogWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getWidth(), 400);
        // Way 0 is the window's close button, way 1 is Escape and way 2 is the dialog's own
        // closeDialog. The cast reaches keyPressed through juce::Component, where it is public.
        if (way == 0)
            window->closeButtonPressed();
        else if (way == 1)
            static_cast<juce::Component*>(window)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            dialog.closeDialog();
        ASSERT_TRUE(pumpUntil([&] { return dialog.closedCount > 0; }));
        // The wait above ends at the first dialogClosed. Pumping on gives a second one the time to
        // arrive and spoil the count.
        pump(100);
        EXPECT_EQ(dialog.closedCount, 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.findDialogWindow(), nullptr);
    }
}

TEST_F(DialogWindows, ADialogShownAgainWhileUpKeepsItsOneWindow)
{
    KeptDialog dialog;
    EXPECT_FALSE(dialog.isUp());
    EXPECT_FALSE(KVDlgBase::isAnyDialogUp());
    KVDlgBase::showModalDialog(&dialog, false);
    auto* window = dialog.findDialogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialog.isUp());
    EXPECT_TRUE(KVDlgBase::isAnyDialogUp());

    // Showing a dialog that is already up must neither open a second window nor add a second modal
    // component, or one close would leave the other behind.
    KVDlgBase::showModalDialog(&dialog, false);
    pump(50);
    EXPECT_EQ(dialog.findDialogWindow(), window);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    EXPECT_TRUE(dialog.isVisible());

    dialog.closeDialog();
    ASSERT_TRUE(pumpUntil([&] { return dialog.closedCount == 1; }));
    EXPECT_FALSE(dialog.isUp());
    EXPECT_FALSE(KVDlgBase::isAnyDialogUp());
}

TEST_F(DialogWindows, ADialogDeletedWhileShownIsNotCalledBack)
{
    auto dialog = std::make_unique<KeptDialog>();
    KVDlgBase::showModalDialog(dialog.get(), false);
    auto* window = dialog->findDialogWindow();
    ASSERT_NE(window, nullptr);
    // The dialog goes first and its window stays; the window pointer is still used on the next
    // line.
    dialog.reset();
    // The modal state ends when the dialog no longer exists, so a dialogClosed call from here on
    // would reach freed memory.
    window->exitModalState(0);
    pump(100);
    // Nothing is left to compare: the test passes by getting here without a crash.
    SUCCEED();
}

TEST_F(DialogWindows, ClosingThePairingAtStepTwoStopsIdentification)
{
    FakeDialogUnit headphones, transmitter;
    transmitter.identifyAnswer = "[1,2,3,4,5]";
    // The units are declared before the dialog, so they are destroyed after it and its pointers to
    // them stay valid.
    ForceNewUWBLinkDlg dialog(loadedImages(), &headphones, &transmitter);
    dialog.resetDialog();
    KVDlgBase::showModalDialog(&dialog, false);
    click(dialog.getNextButton());
    ASSERT_EQ(dialog.getStep(), 2);
    dialog.findDialogWindow()->closeButtonPressed();
    ASSERT_TRUE(pumpUntil([&] { return transmitter.count("identifyOff") == 1; }));
    EXPECT_EQ(headphones.count("identifyOff"), 1);
    EXPECT_TRUE(transmitter.configsWritten().empty());

    // The missing-transmitter message is a real message box.
    transmitter.onUsb = false;
    dialog.resetDialog();
    KVDlgBase::showModalDialog(&dialog, false);
    // With no transmitter on USB the first click leads to step 1. The second finds it still
    // missing, stays there and opens the message box, since this test leaves reportProblem as it
    // is.
    click(dialog.getNextButton());
    click(dialog.getNextButton());
    EXPECT_EQ(dialog.getStep(), 1);
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 1);
}

TEST_F(DialogWindows, FactoryResetGoesOnAfterItsWindowIsClosed)
{
    FakeDialogUnit headphones, transmitter;
    // Holds the headphones inside factoryReset until the event is signalled, so the window is sure
    // to close in the middle of the run.
    headphones.holdReset = true;
    FactoryResetDlg dialog(loadedImages(), &headphones, &transmitter);
    dialog.resetDialog();
    KVDlgBase::showModalDialog(&dialog, false);
    click(dialog.getNextButton());
    ASSERT_EQ(dialog.getStep(), FactoryResetDlg::runningStep);
    static_cast<juce::Component*>(dialog.findDialogWindow())->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([&] { return dialog.findDialogWindow() == nullptr; }));
    EXPECT_FALSE(dialog.isVisible());

    headphones.releaseReset.signal();
    ASSERT_TRUE(pumpUntil([&] { return dialog.getStep() == FactoryResetDlg::completeStep; }));
    // The transmitter is reset after the headphones, so its one call shows that the run went on
    // with no window up.
    EXPECT_EQ(transmitter.count("factoryReset"), 1);
}

TEST_F(DialogWindows, DownloadWindowEndsAndDeletesItself)
{
    struct Case
    {
        const char* what;
        std::function<void(ProgressBackgroundThread&)> end;
        const char* text;
    };
    // Each row ends a running download in its own way and names the text that onComplete must get.
    // For example, finish(64.0f) gives "Rate: 64 kBit/s". With timeoutMs at 100 and nothing
    // arriving, the thread ends by itself with the same text as a failure.
    const Case cases[] = {
        {"finished", [](ProgressBackgroundThread& t) { t.finish(64.0f); },
         "Downloading of file \"dsp.log\" finished OK.\nRate: 64 kBit/s"},
        {"failed", [](ProgressBackgroundThread& t) { t.setFailed(true); }, "Error during Download!\n\"dsp.log\""},
        {"cancelled", [](ProgressBackgroundThread& t) { t.getAlertWindow()->triggerButtonClick("Cancel"); },
         "Download canceled!"},
        {"silent", [](ProgressBackgroundThread& t) { t.timeoutMs = 100; }, "Error during Download!\n\"dsp.log\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::String result;
        // There is no delete in the test: the thread object deletes itself once it has ended, so
        // it has to be made with new.
        auto* thread = new ProgressBackgroundThread(nullptr, "Receiving file", "Waiting", "dsp.log");
        // Turns null when the object is deleted, which is how the test learns of the end without
        // touching a dead pointer.
        juce::WeakReference<ProgressBackgroundThread> weak(thread);
        thread->onComplete = [&](const juce::String& title, const juce::String& text)
        {
            EXPECT_EQ(title, "Download result");
            result = text;
        };
        thread->launchThread();
        ASSERT_TRUE(pumpUntil([&] { return weak->isThreadRunning(); }));
        EXPECT_TRUE(thread->getAlertWindow()->isCurrentlyModal());
        thread->setProgress(0.5);
        c.end(*thread);
        // The callback writes to the local result by reference, so the round must not end before
        // the thread object is gone.
        ASSERT_TRUE(pumpUntil([&] { return weak.get() == nullptr; }));
        EXPECT_EQ(result, c.text);
    }
}

TEST_F(DialogWindows, TheOwnerOfThePicturesDeletesTheirWindowsAtOnce)
{
    // A second set of pictures, apart from the shared one, so that the boxes can be told apart by
    // the container they draw from.
    MRImagesContainer ownPictures;
    ownPictures.loadPendingImages();
    KeptDialog kept;
    KVDlgBase::showModalDialog(&kept, false);
    NVSmallModalDialog::showMessage(ownPictures, "Title", "Drawn from the going pictures", 1, {});
    auto* other = NVSmallModalDialog::showMessage(loadedImages(), "Title", "Drawn from other pictures", 1, {});
    ASSERT_EQ(NVSmallModalDialog::getNumOpenMessages(), 2);

    // Without a turn of the message loop: the windows must not be left for the toolkit's shutdown.
    KVDlgBase::deleteDialogsOver(ownPictures);
    // Only the box over ownPictures has gone, so the count drops from 2 to 1 and the box over the
    // shared pictures keeps its window.
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 1);
    EXPECT_NE(other->findDialogWindow(), nullptr);

    KVDlgBase::deleteDialogsOver(loadedImages());
    EXPECT_EQ(NVSmallModalDialog::getNumOpenMessages(), 0);
    EXPECT_EQ(kept.findDialogWindow(), nullptr); // the kept dialog outlives its window
    pump(100);
    // Pumping first lets a late or repeated call arrive; the kept dialog must have been told of
    // its closing exactly once.
    EXPECT_EQ(kept.closedCount, 1);
}
