// The update dialog's pages driven by hand, over a checker that asked the
// loopback server, with middlewares that have no unit attached.

#include "ShotSupport.h"
#include "update-platform/RecordingUpdatePlatform.h"

#include "https-server/HttpsTestServer.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "views/connection/CommunicationMiddleware.h"
#include "views/update/FWSWUpdateDlg.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace updateroad;
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;

// Fixture behind the tests below. A test adjusts the version strings if it needs to, then calls
// checkWith(), which scripts the loopback server, runs one check to its end and builds the dialog
// on that checker. The test then moves the dialog with setState() or click() and reads back its
// texts, buttons and the calls the platform recorded.
class FWSWUpdateDlgTest : public ::testing::Test
{
protected:
    FWSWUpdateDlgTest()
    {
        // juce::TemporaryFile only picks an unused path, so the directory has to be made before
        // downloads and the record file can go there.
        folder.getFile().createDirectory();
        images.loadPendingImages();
    }

    ~FWSWUpdateDlgTest() override
    {
        // Message boxes of a test hold the test's image store: none outlives it.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        // Cancelled modal components are dismissed through posted messages; this short run of the
        // loop delivers them while the dialog and images still exist.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        // The dialog was given a raw pointer to the checker, so it goes first.
        dialog.reset();
        checker.reset();
    }

    // A checker whose last check got this answer, running these versions.
    void checkWith(const std::string& answer, int status = 200)
    {
        // The responder runs after checkWith() has returned, during the check and later requests,
        // so it holds its own copies of the answer and status.
        server.setResponder(
            [answer, status](const norvik::testing::RecordedRequest& request)
            {
                // The check is a POST. A download that ends up here gets a 404 instead of the
                // JSON, so it can't pass for a file.
                if (request.method != "POST")
                    return CannedResponse{404, "", {}, "", {}};
                return CannedResponse{status, "", {{"Content-Type", "application/json"}}, answer, {}};
            });
        UpdatesChecker::Options options;
        options.server = UpdateServerSettings{juce::String(server.baseUrl()) + "/api/v1", "com.example.test-app"};
        options.downloadsRoot = folder.getFile();
        options.helpLink = juce::URL("https://help.example/updates");
        checker = std::make_unique<UpdatesChecker>(platform, options);
        // The versions are read here, once. A test that wants other ones, or an empty string for
        // an absent unit, must set the members before calling checkWith().
        checker->setSoftwareVersion(software);
        checker->setHeadphonesFWVersion(headphones);
        checker->setTransmitterFWVersion(transmitter);
        checker->checkForUpdates(true);
        // The check runs in the background, and the dialog is built only once it has ended, so its
        // first page change already sees the result. ASSERT macros return from the enclosing
        // function without a value, which is why the helpers using them are void.
        ASSERT_TRUE(pumpUntil([&] { return !checker->isCheckRunning(); }));

        // The record file is placed in the test's own folder, so records left in the user's
        // settings can't influence the pages and none are written there.
        dialog = std::make_unique<FWSWUpdateDlg>(images, &headphonesMiddleware, &transmitterMiddleware, checker.get(),
                                                 FWUpdateProcessStore(folder.getFile().getChildFile("FWUpdate.json")));
        dialog->setLookAndFeel(&lookAndFeel);
        dialog->resized();
    }

    // Needed by the tests that look at visibility, or at behaviour that differs between a hidden
    // and a shown dialog; the others read the pages without a window.
    void show()
    {
        KVDlgBase::showModalDialog(dialog.get(), false);
        ASSERT_TRUE(pumpUntil([&] { return dialog->isShowing(); }));
    }

    // Presses a button by its text. triggerClick() only posts the click, so the loop has to run
    // briefly before the page can be examined; 20 ms covers the click itself, not a download that
    // it starts.
    void click(const juce::String& text)
    {
        auto* button = dialog->findButton(text);
        ASSERT_NE(button, nullptr) << text.toStdString() << " on page " << dialog->getPage();
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    juce::String software = "1.0.0", headphones = "1.1.6", transmitter = "1.1.2";
    // Newer than all three versions above. The force flag concerns the headphones only, so their
    // update is required while the other two are merely available. It carries no download links.
    const std::string everythingNewer =
        R"({"cc_version":"1.2.0","k40_fw_version":"1.1.11","force_k40_fw_update":true,"kusb_fw_version":"1.1.11"})";

    const juce::TemporaryFile folder;
    HttpsTestServer server;
    norvik::testing::RecordingUpdatePlatform platform;
    MRImagesContainer images;
    KalvostarLookAndFeel lookAndFeel;
    CommunicationMiddleware headphonesMiddleware{0, 100};
    CommunicationMiddleware transmitterMiddleware{2, 100};
    std::unique_ptr<UpdatesChecker> checker;
    // Declared last because it refers to the images, look, middlewares and checker above; members
    // are destroyed in reverse order.
    std::unique_ptr<FWSWUpdateDlg> dialog;
};

// Versions must be compared number by number: 1.1.6 is older than 1.1.11 because 6 < 11, although
// as plain text "1.1.6" would sort after "1.1.11".
TEST_F(FWSWUpdateDlgTest, StatusTableShowsWhatIsNewAndWhatIsRequired)
{
    checkWith(everythingNewer);
    dialog->setState(FWSWUpdateDlg::statusPage);
    EXPECT_EQ(dialog->getTitleText(), "Firmware and software status");
    EXPECT_TRUE(dialog->isStatusTableVisible());
    EXPECT_EQ(dialog->getMessageText(), "");

    // Rows are headphones, transmitter and software; columns are name, running version and status.
    const char* expected[3][3] = {
        {"NORVIK NVH Wireless Studio Headphones", "1.1.6", "Update 1.1.11 required"},
        {"NORVIK NV TX Transmitter", "1.1.2", "Update 1.1.11 available"},
        {"NORVIK HEADPHONES software", "1.0.0", "Update 1.2.0 available"},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(dialog->getStatusLabel(row, column).getText(), expected[row][column]) << row << "," << column;
    // The colour follows the status too: a required update and an available one must not look
    // alike. The values are ARGB, with ff for opaque.
    EXPECT_EQ(dialog->getStatusLabel(0, 2).findColour(juce::Label::textColourId), juce::Colour(0xffff7676));
    EXPECT_EQ(dialog->getStatusLabel(1, 2).findColour(juce::Label::textColourId), juce::Colour(0xff96be0d));
    EXPECT_EQ(dialog->getVisibleButtonTexts(), juce::StringArray({"What's new", "Next"}));
    EXPECT_TRUE(dialog->hasRequiredUpdates());
    saveShot(*dialog, "00-status-update-required");

    click("What's new");
    // The platform only records the page, so no browser opens; it must be the helpLink given in
    // the options.
    EXPECT_EQ(platform.pagesOpened(), std::vector<juce::URL>{juce::URL("https://help.example/updates")});
}

TEST_F(FWSWUpdateDlgTest, NothingNewAndNoAnswer)
{
    // An empty running version stands for headphones that are not attached. The server still
    // offers 9.9.9 for them, which must not count as an update.
    headphones = "";
    checkWith(R"({"cc_version":"1.0.0","k40_fw_version":"9.9.9"})");
    dialog->setState(FWSWUpdateDlg::statusPage);
    EXPECT_EQ(dialog->getTitleText(), "No updates available");
    EXPECT_TRUE(dialog->isStatusTableVisible());
    // No headphones: "-" for both their version and their status.
    EXPECT_EQ(dialog->getStatusLabel(0, 1).getText(), "-");
    EXPECT_EQ(dialog->getStatusLabel(0, 2).getText(), "-");
    // The offered 1.0.0 equals the running software version, and an equal version is not an
    // update.
    EXPECT_EQ(dialog->getStatusLabel(2, 2).getText(), "No update");
    EXPECT_EQ(dialog->getVisibleButtonTexts(), juce::StringArray({"Close"}));
    EXPECT_FALSE(dialog->hasRequiredUpdates());
    saveShot(*dialog, "00-status-no-updates");

    // The second call builds a new checker and dialog. A 503 is a failed check, which must not be
    // shown as "No updates available": the message takes the place of the table.
    checkWith("{}", 503);
    dialog->setState(FWSWUpdateDlg::statusPage);
    EXPECT_EQ(dialog->getMessageText(), "Could not reach the server to check for updates!");
    EXPECT_FALSE(dialog->isStatusTableVisible());
    EXPECT_EQ(dialog->getVisibleButtonTexts(), juce::StringArray({"Close"}));
    saveShot(*dialog, "00-status-server-unreachable");
}

TEST_F(FWSWUpdateDlgTest, PagesAndTheirButtons)
{
    checkWith(everythingNewer);
    // One row per page: its number, the expected texts and buttons, and the name of its picture,
    // or null for no picture.
    struct Case
    {
        int page;
        const char* title;
        const char* message;
        juce::StringArray buttons;
        const char* shot;
    };
    // Pages 7 and 9 are entered without any update having run, so their texts contain no unit
    // name. The leading blank in " firmware update failed!" and the double blank in "in  firmware"
    // are part of the comparison.
    const Case cases[] = {
        {1, "Firmware update", "Checking for updates...", {"Cancel"}, "01-checking"},
        {2,
         "NORVIK HEADPHONES software update",
         "Update the NORVIK HEADPHONES software to version 1.2.0 ? ",
         {"Cancel", "Install"},
         "02-install"},
        {3,
         "Firmware update",
         "Let's update the headphones and transmitter firmware. Connect them both\nvia USB to proceed or let's start "
         "by connecting the headphones first...",
         {"Cancel", "Next"},
         "03-firmware-intro-both"},
        {4, "Firmware update", "Updating headphones firmware...", {}, nullptr},
        {5, "Firmware update", "Updating transmitter firmware...", {}, nullptr},
        {7, "Firmware update", " firmware update failed!", {"Done"}, "07-failed"},
        {8,
         "Firmware update",
         "Please stop any audio playback before starting the update.",
         {"Cancel", "Next"},
         "08-stop-audio"},
        {9,
         "Firmware update",
         "Error occured in  firmware update! Please retry.",
         {"Retry", "Cancel"},
         "09-headphones-retry"},
        {11, "Firmware update", "Downloading installer file...", {"Cancel"}, "11-installer-download"},
        {12,
         "Firmware update",
         "Downloading NORVIK NVH Wireless Studio Headphones firmware file...",
         {"Cancel"},
         nullptr},
        {13, "Firmware update", "Downloading NORVIK NV TX Transmitter firmware file...", {"Cancel"}, nullptr},
    };
    // The same dialog goes through all the pages, so each one must also clear what the page before
    // it showed. Page 4, for instance, has to hide the "Cancel" and "Next" of page 3.
    for (const auto& c : cases)
    {
        dialog->setState(c.page);
        EXPECT_EQ(dialog->getTitleText(), c.title) << c.page;
        EXPECT_EQ(dialog->getMessageText(), c.message) << c.page;
        EXPECT_EQ(dialog->getVisibleButtonTexts(), c.buttons) << c.page;
        EXPECT_FALSE(dialog->isStatusTableVisible()) << c.page;
        if (c.shot != nullptr)
            saveShot(*dialog, c.shot);
    }
    // The loop ended on page 13, so the upload page is set again to read its second line.
    dialog->setState(4);
    EXPECT_EQ(dialog->getSecondText(),
              "Please do not unplug the device or close the application\nuntil the update is complete");
}

TEST_F(FWSWUpdateDlgTest, IntroNamesTheOneUnitThatHasAnUpdate)
{
    // Without headphones only the transmitter has an update, and the text changes from "Connect
    // them both" to "Connect it".
    headphones = "";
    checkWith(everythingNewer);
    dialog->setState(FWSWUpdateDlg::firmwareIntroPage);
    EXPECT_EQ(dialog->getMessageText(), "Let's update the transmitter firmware. Connect it\nvia USB to proceed...");
}

TEST_F(FWSWUpdateDlgTest, SoftwareRoadDownloadsTheInstallerAndStartsIt)
{
    server.serveFile("/cc.exe", "installer bytes");
    // The raw strings join around the address to give "cc_link":"<base>/cc.exe", the path served
    // above.
    checkWith(R"({"cc_version":"1.2.0","cc_link":")" + server.baseUrl() + R"(/cc.exe"})");
    show();
    dialog->setState(FWSWUpdateDlg::statusPage);
    click("Next");
    EXPECT_EQ(platform.downloadsStarted().size(), 1u);
    // The install page may appear only after the download has finished, so the installer is
    // complete when "Install" is pressed.
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::installPage; }));
    click("Install");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(platform.installersStarted().size(), 1u);
    // The quit is recorded, not carried out, which lets the test go on after the program has asked
    // to end.
    EXPECT_EQ(platform.quits(), 1);
}

TEST_F(FWSWUpdateDlgTest, FailedDownloadEndsOnTheFailedPage)
{
    // Nothing is served under this path, so the download fails although the check itself
    // succeeded.
    checkWith(R"({"cc_version":"1.2.0","cc_link":")" + server.baseUrl() + R"(/missing.exe"})");
    show();
    dialog->setState(FWSWUpdateDlg::statusPage);
    click("Next");
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::failedPage; }, 5000))
        << dialog->getPage() << " " << platform.downloadsStarted().size();
    EXPECT_EQ(platform.installersStarted().size(), 0u);
}

TEST_F(FWSWUpdateDlgTest, AudioPlayingStopsTheFirmwareRoadOnce)
{
    checkWith(everythingNewer);
    show();
    dialog->setState(FWSWUpdateDlg::firmwareIntroPage);
    // One loud value is enough: -20 counts as playing even beside -70. The last line of the test
    // shows the other side, where -61 and -80 together are silence.
    EXPECT_TRUE(dialog->updatePlaybackState(-70.0f, -20.0f));
    click("Next");
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::stopAudioPage);
    // "Next" on the warning goes on without testing the audio again; the
    // headphones are not on USB, so the page stays and nothing is downloaded.
    click("Next");
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::stopAudioPage);
    EXPECT_TRUE(platform.downloadsStarted().empty());
    EXPECT_FALSE(dialog->updatePlaybackState(-61.0f, -80.0f));
}

TEST_F(FWSWUpdateDlgTest, CheckResultsReachTheDialog)
{
    checkWith(everythingNewer);
    // Hidden: something new moves it to page 0 and asks to be shown.
    EXPECT_TRUE(dialog->updateFromCheckResult({}));
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::statusPage);

    show();
    dialog->setState(FWSWUpdateDlg::headphonesUploadPage);
    // A result that arrives during an upload must not take the user off the upload page.
    EXPECT_FALSE(dialog->updateFromCheckResult({}));
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::headphonesUploadPage);
    dialog->setState(FWSWUpdateDlg::checkingPage);
    // On the checking page the result is what the user waits for, so the page changes; the return
    // is false since the dialog is already on screen.
    EXPECT_FALSE(dialog->updateFromCheckResult({}));
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::statusPage);
}

TEST_F(FWSWUpdateDlgTest, ProgressOnlyOnTheDownloadPages)
{
    checkWith(everythingNewer);
    dialog->setState(FWSWUpdateDlg::headphonesUploadPage);
    // Download progress reported on an upload page is ignored. On the download page the same call
    // gives 50 / 100 = 0.5.
    dialog->progress(nullptr, 50, 100);
    EXPECT_EQ(dialog->getProgressIndicator()->getValue(), 0.0f);
    dialog->setState(FWSWUpdateDlg::headphonesDownloadPage);
    dialog->progress(nullptr, 50, 100);
    EXPECT_EQ(dialog->getProgressIndicator()->getValue(), 0.5f);
}

TEST_F(FWSWUpdateDlgTest, UnitNotOnUsbKeepsThePage)
{
    checkWith(everythingNewer);
    dialog->setState(FWSWUpdateDlg::firmwareIntroPage);
    dialog->startFWUpdate(0, {}, false);
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::firmwareIntroPage);
    // No record may be stored for an update that never began, or a later start would take it for
    // an unfinished one.
    EXPECT_TRUE(dialog->getStore().getProcesses().empty());
    // Lets anything the refused start has posted run while the dialog still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}
} // namespace

namespace
{
TEST_F(FWSWUpdateDlgTest, AnUploadErrorOffersRetry)
{
    checkWith(everythingNewer);
    dialog->setState(FWSWUpdateDlg::headphonesUploadPage);
    dialog->handleFWUpdateError();
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::headphonesRetryPage);
    EXPECT_EQ(dialog->getVisibleButtonTexts(), juce::StringArray({"Retry", "Cancel"}));

    // From the unit's notification thread: the page changes on the message thread.
    dialog->setState(FWSWUpdateDlg::transmitterUploadPage);
    std::thread notifications([&] { dialog->handleFWUpdateError(); });
    // join() blocks the message thread, so the handler must post its page change and return;
    // waiting for the message thread there would deadlock. The change is therefore visible only
    // after pumping.
    notifications.join();
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::transmitterRetryPage; }));

    // Elsewhere it does nothing.
    dialog->setState(FWSWUpdateDlg::completePage);
    dialog->handleFWUpdateError();
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::completePage);
}
} // namespace
