// The update road end to end: the loopback update server offers newer
// firmware for both units; the dialog downloads it and updates the
// headphones and then the transmitter over the simulated driver; each unit
// restarts with the new version and its update record is removed.

#include "ShotSupport.h"
#include "UpdateRoadBench.h"
#include "firmware-images/FirmwareImages.h"
#include "update-platform/RecordingUpdatePlatform.h"

#include "Simulated/SimulatedBackend.h"
#include "SimulatedDriverTest.h"
#include "files/KnownDevicesStore.h"
#include "https-server/HttpsTestServer.h"
#include "nvk/DriverSettings.h"
#include "sim/BleRadio.h"
#include "sim/MakerGatt.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "views/dialogs/NVSmallModalDialog.h"

#include <gtest/gtest.h>

namespace
{
using namespace updateroad;
namespace sim = norvik::sim;
namespace fw = norvik::testing::firmware;
using norvik::testing::CannedResponse;
using norvik::testing::HttpsTestServer;

// A fresh HOME per test: the settings folder with FWUpdateProcess.json lives there.
class TemporaryHome
{
public:
    // Remembers the three variables and points them into a fresh folder. Objects that derive their
    // paths from them must be created afterwards, which is why the fixture declares its
    // TemporaryHome ahead of the checker, dialog and store.
    TemporaryHome()
    {
        // A variable that is not set is not saved, so the destructor can tell "unset" from "set to
        // an empty string".
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            if (const char* v = std::getenv(name))
                saved.emplace_back(name, v);
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", folder.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        // All three are removed first and only the saved ones put back, so a variable that was
        // unset before the test is unset again.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            ::unsetenv(name);
        for (const auto& [name, value] : saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        // The fixture's members declared after its TemporaryHome are destroyed before it, so the
        // stores and downloads in this folder are no longer in use.
        folder.deleteRecursively();
    }

    // Only a path is chosen here; the constructor creates the folder. As a member initialiser it
    // runs before the constructor body changes HOME.
    const juce::File folder = juce::File::createTempFile("update-road-home");

private:
    std::vector<std::pair<std::string, std::string>> saved;
};

class UpdateRoad : public sim::SimulatedDriverTest
{
protected:
    void SetUp() override
    {
        sim::SimulatedDriverTest::SetUp();
        // The simulated Bluetooth stack must be in place before the device manager is created. The
        // stack it replaces is kept for TearDown().
        previousStack = SimpleBLE::Backends::replace(std::make_shared<SimpleBLE::Backends::SimulatedBackend>(radio));

        // The paths must match the links that the responder below puts in its answer.
        server.serveFile("/files/nvh_1.1.11.bin", headphonesImage);
        server.serveFile("/files/nvtx_1.1.11.bin", transmitterImage);
        // Answers the update check. Its cc_version equals the software version set below, so only
        // the two firmwares are newer, and without a force flag both are "available", not
        // "required".
        server.setResponder(
            [this](const norvik::testing::RecordedRequest&)
            {
                const auto files = server.baseUrl() + "/files/";
                return CannedResponse{200,
                                      "",
                                      {{"Content-Type", "application/json"}},
                                      R"({"cc_version":"1.0.0","k40_fw_version":"1.1.11","k40_fw_link":")" + files +
                                          R"(nvh_1.1.11.bin","kusb_fw_version":"1.1.11","kusb_fw_link":")" + files +
                                          R"(nvtx_1.1.11.bin"})",
                                      {}};
            });

        UpdatesChecker::Options options;
        options.server = UpdateServerSettings{juce::String(server.baseUrl()) + "/api/v1", "com.example.test-app"};
        // Downloads land inside the temporary home and disappear with it.
        options.downloadsRoot = home.folder.getChildFile("tmp");
        checker = std::make_unique<UpdatesChecker>(platform, options);
        checker->setSoftwareVersion("1.0.0");

        // Installed before the manager starts, so the handler is there when the first unit is
        // attached.
        for (auto* mw : {&headphonesMiddleware, &transmitterMiddleware})
            mw->onParameterChanged = [](int, CommunicationMiddleware::ParamValue) { return true; };
        images.loadPendingImages();
        // No store is passed, unlike in the page tests: the dialog uses the default record file,
        // which lies under the temporary HOME. That lets the tests read the same file with a store
        // of their own.
        dialog = std::make_unique<FWSWUpdateDlg>(images, &headphonesMiddleware, &transmitterMiddleware, checker.get());
        // The program's look, which the main view gives its windows.
        dialog->setLookAndFeel(&lookAndFeel);
        mainView = std::make_unique<MainViewStandIn>(headphonesMiddleware, transmitterMiddleware, *checker);
        mainView->setDialog(dialog.get());
        // Takes the result over to the message thread, where the dialog has to be changed. The
        // callback holds only a weak reference to the fixture's token, so it doesn't keep the
        // token alive past TearDown().
        checker->setCheckResultCallback(
            [this, alive = std::weak_ptr<bool>(alive)](UpdatesChecker::eCheckResults, auto latest)
            {
                juce::MessageManager::callAsync(
                    [this, alive, latest]
                    {
                        // TearDown() drops the token on this same thread, so a result still in the
                        // queue sees it gone and leaves the dialog alone.
                        if (alive.lock() == nullptr)
                            return;
                        // True when the dialog is hidden and there is something new, so it has to
                        // be brought up. During checkForUpdates() below it is already showing and
                        // only changes its page.
                        if (dialog->updateFromCheckResult(latest))
                            KVDlgBase::showModalDialog(dialog.get(), false);
                    });
            });

        store = std::make_unique<KnownDevicesStore>(getKnownDevicesFilePath());
        norvik::kalvostar::DeviceManagerParts parts;
        parts.knownDevices = store.get();
        manager = std::make_unique<norvik::kalvostar::KalvostarDeviceManager>(mainView.get(), std::move(parts));
    }

    void TearDown() override
    {
        alive.reset();
        manager.reset();
        // Its destructor clears the flag that its posted calls test, so those still queued do
        // nothing when the loop runs below.
        mainView.reset();
        headphonesMiddleware.stop();
        transmitterMiddleware.stop();
        // Message boxes hold the test's image store: none outlives it.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        // Null when SetUp() stopped early. The look is detached first because a component must not
        // refer to a LookAndFeel that is destroyed.
        if (dialog != nullptr)
            dialog->setLookAndFeel(nullptr);
        dialog.reset();
        checker.reset();
        // Lets go of the last units while the simulated bus still exists; the base class is torn
        // down at the very end.
        headphonesMiddleware.setDevice(nullptr, true);
        transmitterMiddleware.setDevice(nullptr, true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        store.reset();
        // Put back only after the manager is gone, since the manager was created over the
        // simulated stack.
        SimpleBLE::Backends::replace(previousStack);
        sim::SimulatedDriverTest::TearDown();
    }

    // Puts a unit on the simulated bus, running the given firmware: {1, 1, 6} is shown by the
    // dialog as "1.1.6". The returned pointer stays useful across restarts and unplugging, and the
    // tests read from it what the unit has received.
    std::shared_ptr<sim::SimulatedUnit> plug(const char* serial, bool headphones, sim::FirmwareApi api)
    {
        sim::UnitConfig config;
        config.kind = headphones ? sim::DeviceKind::Headphones : sim::DeviceKind::Transmitter;
        config.vendorId = NVK::settings::makerVendorId();
        config.productId = headphones ? 0x000E : 0x0010;
        config.serialNumber = serial;
        config.firmwareApi = api;
        auto unit = std::make_shared<sim::SimulatedUnit>(config);
        bus().plugUnit(unit);
        return unit;
    }

    // The tests call this after plug(), so the units are already on the bus when the scan starts.
    // init() has to succeed before scanStart().
    void startManager()
    {
        ASSERT_EQ(manager->init(), norvik::kalvostar::ReturnValue::Ok);
        ASSERT_EQ(manager->scanStart(), norvik::kalvostar::ReturnValue::Ok);
    }

    // The user's "Check for updates": the dialog on its checking page, then the result.
    void checkForUpdates()
    {
        // Returns the dialog to its checking page, so that the wait for the status page below
        // can't be satisfied by an earlier result.
        dialog->resetDialog();
        KVDlgBase::showModalDialog(dialog.get(), false);
        ASSERT_TRUE(pumpUntil([&] { return dialog->isShowing(); }));
        EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::checkingPage);
        saveShot(*dialog, "01-checking");
        checker->checkForUpdates(true);
        ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::statusPage; }));
    }

    bool bothOnUsb() const
    {
        return headphonesMiddleware.isDeviceConnectedViaUSB() && transmitterMiddleware.isDeviceConnectedViaUSB();
    }

    void click(const juce::String& text)
    {
        auto* button = dialog->findButton(text);
        ASSERT_NE(button, nullptr) << text.toStdString() << " on page " << dialog->getPage();
        // The click is only posted; the short run of the loop below delivers it.
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    // Counts the attaches of one device type with exactly this version text. The list covers the
    // whole test, and the attach with the old firmware differs in its text, so a count above 0
    // means the unit came back updated.
    static int attachCount(const MainViewStandIn& view, int type, const std::string& versionText)
    {
        int n = 0;
        for (const auto& a : view.attaches())
            n += a.deviceType == type && a.version == versionText ? 1 : 0;
        return n;
    }

    // Each image carries the version its unit reports after restarting: {1, 1, 11} and {2, 4} turn
    // up as "1.1.11" and "v2.4" in the text below. Change an image and its text together.
    const std::string headphonesImage = fw::headphonesContainer("k40", {1, 1, 11}, {2, 4}, 300000);
    const std::string transmitterImage = fw::transmitterContainer({1, 1, 11}, {5, 1}, 200000);
    const std::string newHeadphonesVersion = R"(["NVH","1","1","11","v2.4","1.1.11"])";
    const std::string newTransmitterVersion = R"(["NVTX","1","1","11","v5.1","1.1.11"])";

    // Token for calls that are still queued when the test ends; TearDown() releases it first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    TemporaryHome home;
    HttpsTestServer server;
    norvik::testing::RecordingUpdatePlatform platform;
    std::shared_ptr<sim::BleRadio> radio =
        std::make_shared<sim::BleRadio>(sim::makerGattLayout(), std::chrono::milliseconds(0));
    std::shared_ptr<SimpleBLE::Backends::BackendBase> previousStack;
    MRImagesContainer images;
    KalvostarLookAndFeel lookAndFeel;
    std::unique_ptr<UpdatesChecker> checker;
    CommunicationMiddleware headphonesMiddleware{0, 100};
    CommunicationMiddleware transmitterMiddleware{2, 100};
    std::unique_ptr<FWSWUpdateDlg> dialog;
    std::unique_ptr<MainViewStandIn> mainView;
    std::unique_ptr<KnownDevicesStore> store;
    std::unique_ptr<norvik::kalvostar::KalvostarDeviceManager> manager;
};
} // namespace

TEST_F(UpdateRoad, HeadphonesThenTransmitterOverUsb)
{
    const auto headphones = plug("HP-ROAD", true, {1, 1, 6});
    const auto transmitter = plug("TX-ROAD", false, {1, 1, 2});
    startManager();
    // Both units must be attached before the check, because a unit without a known version is not
    // offered an update.
    ASSERT_TRUE(pumpUntil([&] { return bothOnUsb(); }));

    checkForUpdates();
    // From now on every unit that comes back sets off an automatic check.
    checker->setAutoCheckEnabled(true);
    EXPECT_TRUE(dialog->isStatusTableVisible());
    EXPECT_EQ(dialog->getStatusLabel(0, 1).getText(), "1.1.6");
    EXPECT_EQ(dialog->getStatusLabel(0, 2).getText(), "Update 1.1.11 available");
    EXPECT_EQ(dialog->getStatusLabel(1, 1).getText(), "1.1.2");
    EXPECT_EQ(dialog->getStatusLabel(1, 2).getText(), "Update 1.1.11 available");
    EXPECT_EQ(dialog->getStatusLabel(2, 2).getText(), "No update");
    saveShot(*dialog, "00-status-updates-available");

    click("Next");
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::firmwareIntroPage);
    saveShot(*dialog, "03-firmware-intro");

    // Shots of the pages as the road passes them, and the pages seen.
    std::vector<int> pages;
    bool headphonesShot = false, transmitterShot = false;
    float lastHeadphonesProgress = 0.0f;
    int progressEvents = 0;
    // Runs on the message thread after the dialog has handled the event, so the page read here is
    // the one the event led to, and the locals need no lock. Repeats are dropped: many progress
    // events on one page give one entry.
    mainView->onUploadEvent = [&](int event, float value, bool)
    {
        const int page = dialog->getPage();
        if (pages.empty() || pages.back() != page)
            pages.push_back(page);
        // Event 4 carries the growing progress value and event 5 marks the end of an upload.
        if (event == 4 && page == FWSWUpdateDlg::headphonesUploadPage)
        {
            ++progressEvents;
            // Progress may stand still but must not fall back.
            EXPECT_GE(value, lastHeadphonesProgress);
            lastHeadphonesProgress = value;
            // Waits for more than 0.4 so the picture shows a partly filled bar, and the flag keeps
            // it to one picture.
            if (!headphonesShot && value > 0.4f)
            {
                headphonesShot = true;
                saveShot(*dialog, "04-headphones-upload");
            }
        }
        if (event == 4 && page == FWSWUpdateDlg::transmitterUploadPage && !transmitterShot && value > 0.4f)
        {
            transmitterShot = true;
            saveShot(*dialog, "05-transmitter-upload");
        }
        // The end of the headphones' upload has just moved the dialog on, so this is the first
        // moment the transmitter's download page can be captured.
        if (event == 5 && page == FWSWUpdateDlg::transmitterDownloadPage)
            saveShot(*dialog, "13-transmitter-download");
    };

    // The file comes from the loopback server at once: held back a moment, the
    // download page is still up when it is looked at.
    server.serveFile("/files/nvh_1.1.11.bin", headphonesImage, "application/octet-stream",
                     std::chrono::milliseconds(500));
    // The click pumps the loop for 20 ms, far less than the 500 ms the file is held back.
    click("Next");
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::headphonesDownloadPage);
    saveShot(*dialog, "12-headphones-download");

    // The headphones take their file, restart with the new firmware and are
    // recognised as updated; the transmitter follows and ends on the done page.
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::completePage; }, 60000))
        << "page " << dialog->getPage();
    EXPECT_EQ(dialog->getMessageText(),
              "Transmitter firmware update complete. The device will restart in a few seconds...");
    saveShot(*dialog, "06-done");
    EXPECT_TRUE(headphonesShot);
    EXPECT_TRUE(transmitterShot);
    EXPECT_GT(progressEvents, 10);
    // The headphones' download page is not in the list, since no upload event arrives while it is
    // up. The transmitter's is, because the headphones' last event leads to it.
    EXPECT_EQ(pages, (std::vector<int>{FWSWUpdateDlg::headphonesUploadPage, FWSWUpdateDlg::transmitterDownloadPage,
                                       FWSWUpdateDlg::transmitterUploadPage, FWSWUpdateDlg::completePage}));

    // What the units received and now run.
    EXPECT_EQ(headphones->receivedUpload().name, "firmware_unified.bin");
    EXPECT_EQ(headphones->receivedUpload().bytes, headphonesImage);
    EXPECT_EQ(transmitter->receivedUpload().bytes, transmitterImage);
    // The done page appears before the transmitter has restarted, so its return has to be waited
    // for separately.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            return attachCount(*mainView, 0, newHeadphonesVersion) > 0 &&
                   attachCount(*mainView, 2, newTransmitterVersion) > 0;
        }))
        << headphones->generation() << " " << transmitter->generation() << " " << headphones->versionText() << " "
        << mainView->attaches().size();
    EXPECT_EQ(headphones->versionText(), newHeadphonesVersion);
    EXPECT_EQ(transmitter->versionText(), newTransmitterVersion);

    // Both came back with the version their record named: the records are gone.
    for (const auto& a : mainView->attaches())
        EXPECT_TRUE(a.updateFinished) << a.version;
    EXPECT_TRUE(dialog->getStore().getProcesses().empty());
    // A second store reads the file afresh, which proves that the records were removed on disk and
    // not just in the dialog's memory.
    FWUpdateProcessStore onDisk;
    ASSERT_TRUE(onDisk.load().wasOk());
    EXPECT_TRUE(onDisk.getProcesses().empty());

    click("Done");
    EXPECT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));
}

// A unit restarts into the firmware it has taken, and the main view's timer
// hands its loss over before the upload's end when both wait for the same
// pass: the restart is part of the update, not its failure.
TEST_F(UpdateRoad, AUnitLostBeforeItsUploadEndIsStillUpdated)
{
    mainView->endAfterLoss = true;
    const auto headphones = plug("HP-ORDER", true, {1, 1, 6});
    const auto transmitter = plug("TX-ORDER", false, {1, 1, 2});
    startManager();
    ASSERT_TRUE(pumpUntil([&] { return bothOnUsb(); }));
    checkForUpdates();

    std::vector<int> pages;
    mainView->onUploadEvent = [&](int event, float, bool ok)
    {
        // A failed end is noted as -1, which can't equal any page, so the comparison below also
        // checks that both uploads succeeded.
        if (event == 5)
            pages.push_back(ok ? dialog->getPage() : -1);
    };
    // The first "Next" leads from the status page to the intro, the second from there into the
    // headphones' download.
    click("Next");
    click("Next");
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::completePage; }, 60000))
        << "page " << dialog->getPage();
    EXPECT_EQ(dialog->getMessageText(),
              "Transmitter firmware update complete. The device will restart in a few seconds...");
    // Each end came after its unit's loss and moved the road on.
    EXPECT_EQ(pages, (std::vector<int>{FWSWUpdateDlg::transmitterDownloadPage, FWSWUpdateDlg::completePage}));
    EXPECT_EQ(headphones->receivedUpload().bytes, headphonesImage);
    EXPECT_EQ(transmitter->receivedUpload().bytes, transmitterImage);
}

// The headphones alone on the bus: nothing else sets off an enumeration while
// they restart, and they must still come back with the new firmware.
TEST_F(UpdateRoad, HeadphonesAloneAreUpdatedAndComeBack)
{
    const auto headphones = plug("HP-ALONE", true, {1, 1, 6});
    startManager();
    ASSERT_TRUE(pumpUntil([&] { return headphonesMiddleware.isDeviceConnectedViaUSB(); }));
    checkForUpdates();
    EXPECT_EQ(dialog->getStatusLabel(0, 2).getText(), "Update 1.1.11 available");

    click("Next");
    click("Next");
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::completePage; }, 60000))
        << "page " << dialog->getPage();
    // No transmitter was ever attached, so there is no second update to wait for and the road ends
    // after the headphones.
    EXPECT_FALSE(dialog->isWaitingForTransmitter());
    EXPECT_EQ(headphones->receivedUpload().bytes, headphonesImage);

    // The upload is over before the restart is. Only an attach with the new version text shows
    // that the unit was found again.
    ASSERT_TRUE(pumpUntil([&] { return attachCount(*mainView, 0, newHeadphonesVersion) > 0; }, 30000))
        << headphones->generation() << " " << headphones->versionText() << " " << mainView->attaches().size();
    EXPECT_EQ(headphones->versionText(), newHeadphonesVersion);
    ASSERT_TRUE(pumpUntil([&] { return headphonesMiddleware.isDeviceConnectedViaUSB(); }));
    // Back with the version its record named: the record is gone.
    EXPECT_TRUE(pumpUntil([&] { return dialog->getStore().getProcesses().empty(); }));
    FWUpdateProcessStore onDisk;
    ASSERT_TRUE(onDisk.load().wasOk());
    EXPECT_TRUE(onDisk.getProcesses().empty());
}

TEST_F(UpdateRoad, TransmitterPluggedInDuringTheWait)
{
    const auto headphones = plug("HP-WAIT", true, {1, 1, 6});
    auto transmitter = plug("TX-WAIT", false, {1, 1, 2});
    startManager();
    ASSERT_TRUE(pumpUntil([&] { return bothOnUsb(); }));
    checkForUpdates();

    // The transmitter goes away before the headphones are done.
    bus().unplug(transmitter);
    // The loss must have reached the middleware before the road starts, or the dialog could still
    // take the transmitter for connected. The check came earlier, so the transmitter's update is
    // already part of the road.
    ASSERT_TRUE(pumpUntil([&] { return !transmitterMiddleware.isDeviceConnectedViaUSB(); }));

    click("Next");
    click("Next");
    ASSERT_TRUE(pumpUntil([&] { return dialog->isWaitingForTransmitter(); }, 60000)) << "page " << dialog->getPage();
    // The wait has no page of its own: the headphones' upload page stays and only its texts
    // change.
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::headphonesUploadPage);
    EXPECT_EQ(dialog->getMessageText(), "Headphones firmware update complete.");
    EXPECT_EQ(dialog->getSecondText(), "Now connect the transmitter...  (20)");
    // A check set off meanwhile (the headphones came back) keeps the files.
    checker->setAutoCheckEnabled(true);
    checker->checkForUpdates(false);
    // While the update is in progress an automatic check is turned down at once, even though such
    // checks are enabled.
    EXPECT_FALSE(checker->isCheckRunning());

    // Each tick takes one off the count. The ticks are called by hand and the loop is not pumped
    // in between, so two of them bring 20 to exactly 18.
    dialog->timerCallback();
    dialog->timerCallback();
    EXPECT_EQ(dialog->getSecondText(), "Now connect the transmitter...  (18)");
    saveShot(*dialog, "04-waiting-for-the-transmitter");

    bus().plugUnit(transmitter);
    ASSERT_TRUE(pumpUntil([&] { return transmitterMiddleware.isDeviceConnectedViaUSB(); }));
    // A tick that finds the transmitter on USB ends the wait and goes on with its update, without
    // another click.
    dialog->timerCallback();
    EXPECT_FALSE(dialog->isWaitingForTransmitter());
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::completePage; }, 60000))
        << "page " << dialog->getPage();
    ASSERT_TRUE(pumpUntil([&] { return attachCount(*mainView, 2, newTransmitterVersion) > 0; }));
    EXPECT_EQ(headphones->versionText(), newHeadphonesVersion);
}

TEST_F(UpdateRoad, ClosingTheDialogEndsTheWaitForTheTransmitter)
{
    plug("HP-CLOSE", true, {1, 1, 6});
    auto transmitter = plug("TX-CLOSE", false, {1, 1, 2});
    startManager();
    ASSERT_TRUE(pumpUntil([&] { return bothOnUsb(); }));
    checkForUpdates();
    // Unplugged after the check, so that the road still includes the transmitter and stops to wait
    // for it.
    bus().unplug(transmitter);
    ASSERT_TRUE(pumpUntil([&] { return !transmitterMiddleware.isDeviceConnectedViaUSB(); }));
    click("Next");
    click("Next");
    ASSERT_TRUE(pumpUntil([&] { return dialog->isWaitingForTransmitter(); }, 60000));

    dialog->closeDialog();
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isVisible(); }));
    EXPECT_FALSE(dialog->isWaitingForTransmitter());
    // Closing must also clear the update in progress, since automatic checks are turned down as
    // long as it is set.
    EXPECT_FALSE(checker->isUpdateInProgress());

    // Plugged in now, the transmitter is not updated behind the closed dialog.
    bus().plugUnit(transmitter);
    ASSERT_TRUE(pumpUntil([&] { return transmitterMiddleware.isDeviceConnectedViaUSB(); }));
    // A tick arriving after the close must not resume the road, although the transmitter is now
    // connected. The 300 ms that follow give an unwanted upload time to show itself.
    dialog->timerCallback();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_FALSE(transmitter->receivedUpload().started);
    // The one download is the headphones' file; the transmitter's was never requested.
    EXPECT_EQ(platform.downloadsStarted().size(), 1u);
}

TEST_F(UpdateRoad, ClosingDuringAnUploadDoesNotCutItOff)
{
    const auto transmitter = plug("TX-KEEP", false, {1, 1, 2});
    startManager();
    ASSERT_TRUE(pumpUntil([&] { return transmitterMiddleware.isDeviceConnectedViaUSB(); }));
    checkForUpdates();

    bool closed = false;
    mainView->onUploadEvent = [&](int event, float value, bool)
    {
        // Closes once, from inside a progress event, when the upload is surely under way. Without
        // the flag each later event would close the window again.
        if (event == 4 && value > 0.2f && !closed)
        {
            closed = true;
            dialog->closeDialog();
        }
    };
    click("Next");
    click("Next");
    ASSERT_TRUE(pumpUntil([&] { return dialog->getPage() == FWSWUpdateDlg::completePage; }, 60000))
        << "page " << dialog->getPage();
    EXPECT_TRUE(closed);
    // The window came back and the unit got all of its firmware.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(transmitter->receivedUpload().bytes, transmitterImage);
    // One install means that the upload was neither restarted nor repeated because of the close.
    EXPECT_EQ(transmitter->firmwareInstalls(), 1);
}

TEST_F(UpdateRoad, ARecordIsKeptOnlyWhenTheUploadStarted)
{
    const auto headphones = plug("HP-MUTE", true, {1, 1, 6});
    startManager();
    ASSERT_TRUE(pumpUntil([&] { return headphonesMiddleware.isDeviceConnectedViaUSB(); }));
    checkForUpdates();

    // The unit stops answering the readiness probe.
    headphones->setValue("/gap/lg", std::string(1, '\0'));
    click("Next");
    click("Next");
    // The failed probe is reported in a message box, so an open box is the sign that the attempt
    // is over.
    ASSERT_TRUE(pumpUntil([&] { return NVSmallModalDialog::getNumOpenMessages() > 0; }, 30000))
        << "page " << dialog->getPage();
    EXPECT_EQ(dialog->getPage(), FWSWUpdateDlg::statusPage);
    EXPECT_FALSE(headphones->receivedUpload().started);
    EXPECT_TRUE(dialog->getStore().getProcesses().empty());
    // The record file must not even have been created. This can only be tested because every test
    // starts with an empty home.
    EXPECT_FALSE(getFWUpdateProcessFilePath().existsAsFile());
}
