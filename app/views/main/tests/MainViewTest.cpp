// The main view over simulated units: a transmitter on the simulated USB bus
// and a headphones unit on that bus and in range of the simulated radio, found
// by the real detectors. Every test runs in a process of its own (the
// known-devices store is made once per process) under an X server with a
// window manager (the small dialogs open windows of their own).

#include "MainViewRig.h"
#include "norvik/Version.h"
#include "ui/ControlTag.h"
#include "views/MainComponent.h"
#include "views/MainWindow.h"
#include "views/main/events/ControlLookup.h"
#include "views/main/simulated/SimulatedUnitsSetup.h"

#include "logger/CapturingLogger.h"
#include "sim/SimulatedUsbBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using norvik::kalvostar::PackedVersion;
using norvik::kalvostar::ReturnValue;
using norvik::sim::SimulatedUnitsSetup;

using namespace main_view_rig;

namespace
{

// The small dialogs open with this title, by the title they show.
int openMessages(const juce::String& title)
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (auto* message = dynamic_cast<NVSmallModalDialog*>(window->getContentComponent()))
                count += message->getTitleLabel().getText() == title ? 1 : 0;
    return count;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class MainViewOverSimulatedUnits : public MainViewFixture
{
protected:
    juce::File processFile() const { return home.folder.getChildFile("FWUpdateProcess.json"); }
    bool hasProcessRecord(const std::string& key) const
    {
        FWUpdateProcessStore store(processFile());
        store.load();
        return store.getProcesses().count(juce::String(key)) != 0;
    }
    static bool transmitterSectionEnabled(KalvostarMainView& v)
    {
        return v.getSettingsPage().getCategory(SettingsMainArea::transmitterCategory).getContent().isEnabled();
    }
    static juce::String selectedKey(KalvostarMainView& v)
    {
        auto& menu = v.getTopBar().getDevicesMenu();
        return menu.getDeviceIdForItem(menu.getSelectedId());
    }

    void attachBoth()
    {
        ASSERT_TRUE(pumpUntil([&] { return view().lockTransmitter() != nullptr; }));
        attachHeadphones();
        ASSERT_TRUE(pumpUntil([&] { return view().getHeadphonesMiddleware().isDeviceThreadRunning(); }));
    }
};

} // namespace

TEST_F(MainViewOverSimulatedUnits, StartsWithTheConnectOverlayOverAFixedLayout)
{
    auto& v = view();
    ASSERT_TRUE(v.isContentInitialised());
    ASSERT_NE(v.getConnectOverlay(), nullptr);
    EXPECT_TRUE(v.getConnectOverlay()->isVisible());
    EXPECT_EQ(v.getConnectOverlay()->getBounds(), juce::Rectangle<int>(0, 32, 1096, 576));
    EXPECT_EQ(v.getTooltipWindow().getBounds(), juce::Rectangle<int>(0, 608, 1096, 24));
    EXPECT_EQ(v.getTopBar().getBounds(), juce::Rectangle<int>(0, 0, 1096, 32));
    EXPECT_EQ(v.getSettingsViewport().getBounds(), juce::Rectangle<int>(304, 47, 780, 547));
    EXPECT_EQ(v.getSettingsPage().getWidth(), 772);
    EXPECT_EQ(v.getMeters().getBounds(), juce::Rectangle<int>(16, 409, 240, 187));
    EXPECT_EQ(v.getProfileEditor().getBounds(), juce::Rectangle<int>(144, 92, 808, 448));
    EXPECT_FALSE(v.getEditorBackdrop().isVisible());
    EXPECT_FALSE(transmitterSectionEnabled(v));
    EXPECT_TRUE(v.getSettingsPage().autoUpdateSwitch.getToggleState());
    EXPECT_FALSE(v.getSettingsPage().usageSwitch.getToggleState());
    EXPECT_EQ(v.getSettingsPage().softwareVersionLabel.getText(), juce::String(norvik::programVersion));
    EXPECT_FALSE(v.getFirmwareSplash()->isVisible());
    EXPECT_EQ(v.getFirmwareSplash()->getBounds(), v.getLocalBounds());
    // The children from back to front (the tooltip line keeps itself on top, below the overlay's area).
    const auto index = [&](juce::Component& c) { return v.getIndexOfChildComponent(&c); };
    EXPECT_LT(index(v.getTopBar()), index(v.getMeters()));
    EXPECT_LT(index(v.getMeters()), index(*v.getConnectOverlay()));
    EXPECT_LT(index(*v.getConnectOverlay()), index(*v.getFirmwareSplash()));
}

TEST(MainViewTooltips, TableEdgesAndComposedFirstEntry)
{
    EXPECT_EQ(KalvostarMainView::tooltipText(0), "NORVIK HEADPHONES version " + juce::String(norvik::programVersion));
    EXPECT_EQ(KalvostarMainView::tooltipText(12), "Refresh list of available devices");
    EXPECT_EQ(KalvostarMainView::tooltipText(51), "sleep period after more than 1 empty notification, enter to apply");
    EXPECT_EQ(KalvostarMainView::tooltipText(52), "");
    EXPECT_EQ(KalvostarMainView::tooltipText(-1), "");
}

TEST_F(MainViewOverSimulatedUnits, TransmitterConnectsByItselfAndUnitsAttachAndDetach)
{
    auto& v = view();
    // Nobody selects the transmitter: the menu rebuild connects the only one present.
    ASSERT_TRUE(pumpUntil([&] { return v.lockTransmitter() != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return transmitterSectionEnabled(v); }));
    EXPECT_TRUE(v.getTransmitterMiddleware().isDeviceThreadRunning());
    EXPECT_EQ(v.getSettingsPage().transmitterVersionLabel.getText(), "FW: 1.1.11");
    EXPECT_EQ(v.lockHeadphones(), nullptr);
    EXPECT_TRUE(v.getConnectOverlay()->isVisible());

    attachHeadphones();
    ASSERT_TRUE(pumpUntil([&] { return !v.getConnectOverlay()->isVisible(); }));
    EXPECT_TRUE(v.getHeadphonesMiddleware().isDeviceThreadRunning());
    EXPECT_EQ(v.getSettingsPage().headphonesVersionLabel.getText(), "FW: 1.1.11");
    EXPECT_EQ(v.getUpdatesChecker().getRunningVersions().headphones.packed(), PackedVersion(1, 1, 11, 0).packed());
    // The battery shows from the unit's first battery report on.
    EXPECT_FALSE(v.getTopBar().batteryShown);
    setup->headphones->notifyBattery(80, false, false, false);
    EXPECT_TRUE(pumpUntil([&] { return v.getTopBar().batteryShown; }));
    EXPECT_EQ(v.getTopBar().batteryLabel.getText(), TopBarComponent::batteryText(80, false));
    EXPECT_EQ(selectedKey(v), juce::String(headphonesKey));

    // Unplugged, the transmitter is dropped and the window follows.
    setup->bus().unplug(setup->transmitter);
    ASSERT_TRUE(pumpUntil([&] { return v.lockTransmitter() == nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return !transmitterSectionEnabled(v); }));
    EXPECT_FALSE(v.getTransmitterMiddleware().isDeviceThreadRunning());
    EXPECT_EQ(v.getSettingsPage().transmitterVersionLabel.getText(), "");

    // "not connected" in the menu drops the headphones and brings the overlay back.
    v.selectHeadphones({});
    ASSERT_TRUE(pumpUntil([&] { return v.lockHeadphones() == nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return v.getConnectOverlay()->isVisible(); }));
    EXPECT_FALSE(v.getHeadphonesMiddleware().isDeviceThreadRunning());
    EXPECT_EQ(v.getSettingsPage().headphonesVersionLabel.getText(), "");
}

TEST_F(MainViewOverSimulatedUnits, AudioModesShowFromTheFirstValueOnAlsoWhenItIsZero)
{
    auto& v = view();
    auto& page = v.getSettingsPage();
    // The units start with every message at zero bytes: mode 0 is "Analog" on both.
    ASSERT_EQ(setup->headphones->value("mode").value_or("?"), std::string(1, '\0'));
    ASSERT_EQ(setup->transmitter->value("mode").value_or("?"), std::string(1, '\0'));
    attachBoth();
    EXPECT_TRUE(pumpUntil([&] { return page.txAudioBox.getText() == "Analog"; }))
        << "transmitter box shows \"" << page.txAudioBox.getText() << "\"";
    EXPECT_TRUE(pumpUntil([&] { return page.audioConnectionLabel.getText() == "Analog"; }))
        << "audio connection shows \"" << page.audioConnectionLabel.getText() << "\"";
    EXPECT_EQ(page.audioStatusLabel.getText(), "Connected");

    // Later changes the units report follow.
    setup->transmitter->notifyKeyValue("mode", "1");
    setup->headphones->notifyKeyValue("mode", "4");
    EXPECT_TRUE(pumpUntil([&] { return page.txAudioBox.getText() == "USB"; }));
    EXPECT_TRUE(pumpUntil([&] { return page.audioConnectionLabel.getText() == "USB"; }));

    // A notification-only value ("power" at zero) is no state of the unit: the
    // start values never forget the headphones.
    EXPECT_NE(v.lockHeadphones(), nullptr);
}

// The unit's value from before a click never lands after it: the click comes
// as soon as the unit is in use, in the first passes, again and again.
TEST_F(MainViewOverSimulatedUnits, AClickRightAfterAnAttachIsNeverUndoneByTheUnitsOlderValue)
{
    auto& v = view();
    main_view_events::ControlLookup lookup;
    lookup.setRoots({&v.getSettingsPage()});
    const auto button = [&](int slot) { return lookup.find<juce::Button>(norvik::asInt(norvik::profileButton(slot))); };
    for (int slot = 0; slot < KalvostarMainView::profileSlotCount; ++slot)
        ASSERT_NE(button(slot), nullptr) << slot;
    ASSERT_TRUE(pumpUntil([&] { return v.getDeviceManager().hasDevice(headphonesKey); }));

    // The unit holds "Custom 1" (zero bytes); each click chooses another profile.
    const struct
    {
        int slot;
        const char* unitValue;
    } clicks[] = {{1, "3"}, {2, "4"}, {0, "-1"}, {4, "1"}, {5, "2"}};
    constexpr int attaches = 20;
    for (int round = 0; round < attaches; ++round)
    {
        SCOPED_TRACE(round);
        const auto& click = clicks[round % std::size(clicks)];
        setup->headphones->setValue("/gap/sound_profile", std::string(2, '\0'));
        v.selectHeadphones(headphonesKey);
        ASSERT_TRUE(pumpUntil([&] { return v.lockHeadphones() != nullptr; }));
        v.controlEvent(dynamic_cast<NVControlBase*>(button(click.slot)), NVControlsListener::buttonClickedEvent);

        ASSERT_TRUE(pumpUntil(
            [&] {
                return setup->headphones->value("/gap/sound_profile").value_or("").c_str() ==
                       std::string(click.unitValue);
            }));
        // Long enough for every pass and hand-over that started before the click.
        ASSERT_TRUE(v.getHeadphonesMiddleware().waitForTicks(3, 10000));
        pumpFor(100);
        for (int slot = 0; slot < KalvostarMainView::profileSlotCount; ++slot)
            EXPECT_EQ(button(slot)->getToggleState(), slot == click.slot) << "slot " << slot;

        v.selectHeadphones({});
        ASSERT_TRUE(pumpUntil([&] { return v.lockHeadphones() == nullptr; }));
    }
}

// A fresh unit holds the default profile in its custom slots, and the window
// shows it there (not five bands of the map's start bytes).
TEST_F(MainViewOverSimulatedUnits, AFreshUnitsCustomSlotsShowTheDefaultProfile)
{
    using namespace norvik::kalvostar::IIRComputations;
    auto& v = view();
    const auto defaults = parseBandList(defaultSoundProfileText);
    for (const char* name : {"/gap/EQ0", "/gap/EQ1", "/gap/EQ2"})
        ASSERT_EQ(setup->headphones->value(name).value_or("").c_str(), std::string(defaultSoundProfileText)) << name;

    // Slot 4 ("Custom 2") differs before the attach, so the unit's profile is seen arriving.
    auto edited = defaults;
    edited.bands[2].gain = 6.0f;
    v.applySoundProfile(4, edited, false);
    attachHeadphones();
    ASSERT_TRUE(pumpUntil([&] { return v.getSoundProfile(4) == defaults; }));
    ASSERT_TRUE(v.getHeadphonesMiddleware().waitForTicks(3, 10000));
    pumpFor(100);
    for (int slot = 3; slot <= 5; ++slot)
        EXPECT_EQ(v.getSoundProfile(slot), defaults) << "slot " << slot;
}

TEST_F(MainViewOverSimulatedUnits, TheTransmitterKeepsRunningWhileTheHeadphonesAreDroppedAndChosenAgain)
{
    auto& v = view();
    attachBoth();
    ASSERT_TRUE(pumpUntil([&] { return v.getTransmitterMiddleware().isDeviceThreadRunning(); }));

    // "not connected", then the headphones again, in the devices menu.
    v.selectHeadphones({});
    ASSERT_TRUE(pumpUntil([&] { return v.lockHeadphones() == nullptr; }));
    v.selectHeadphones(headphonesKey);
    ASSERT_TRUE(pumpUntil([&] { return v.getHeadphonesMiddleware().isDeviceThreadRunning(); }));
    pumpFor(1500);

    // The transmitter is still listed, so it is in use and running, as its row says.
    ASSERT_EQ(v.getTopBar().getDevicesMenu().getTransmitters().size(), 1u);
    EXPECT_NE(v.lockTransmitter(), nullptr);
    EXPECT_TRUE(v.getTransmitterMiddleware().isDeviceThreadRunning());
    EXPECT_TRUE(v.getTransmitterMiddleware().isDeviceConnectedViaUSB());
    EXPECT_EQ(v.getSettingsPage().transmitterVersionLabel.getText(), "FW: 1.1.11");
    EXPECT_TRUE(transmitterSectionEnabled(v));
}

TEST_F(MainViewOverSimulatedUnits, AfterNotConnectedTheOverlaySaysWhatToDoUntilAUnitIsChosen)
{
    auto& v = view();
    auto& overlay = *v.getConnectOverlay();
    attachHeadphones();
    ASSERT_TRUE(pumpUntil([&] { return !overlay.isVisible(); }));
    EXPECT_FALSE(overlay.isNotConnectedChosen());

    v.selectHeadphones({});
    ASSERT_TRUE(pumpUntil([&] { return overlay.isVisible(); }));
    EXPECT_TRUE(overlay.isNotConnectedChosen());

    v.selectHeadphones(headphonesKey);
    EXPECT_FALSE(overlay.isNotConnectedChosen());
    ASSERT_TRUE(pumpUntil([&] { return !overlay.isVisible(); }));
}

TEST_F(MainViewOverSimulatedUnits, EscapeClosesTheSoundProfileEditor)
{
    auto& v = view();
    main_view_events::ControlLookup lookup;
    lookup.setRoots({&v.getSettingsPage()});
    auto* pencil = dynamic_cast<NVControlBase*>(lookup.find(79));
    ASSERT_NE(pencil, nullptr);
    v.controlEvent(pencil, NVControlsListener::buttonClickedEvent);
    ASSERT_TRUE(v.getEditorBackdrop().isVisible());
    EXPECT_TRUE(v.getProfileEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(pumpUntil([&] { return !v.getEditorBackdrop().isVisible(); }));
}

TEST_F(MainViewOverSimulatedUnits, UnfinishedUpdateHoldsTheHeadphonesWithTheSplashUntilTheRecordedFirmwareRuns)
{
    auto& v = view();
    FWUpdateProcessStore store(processFile());
    FWUpdateProcessRecord record;
    record.id = headphonesKey;
    record.newVersion.apiMajor = 1;
    record.newVersion.apiMinor = 2;
    record.newVersion.apiPatch = 0;
    store.addProcess(record);

    attachHeadphones();
    ASSERT_TRUE(pumpUntil([&] { return v.getFirmwareSplash()->isVisible(); }));
    EXPECT_TRUE(v.getFirmwareSplash()->headphonesUpdateRequired.load());
    EXPECT_TRUE(v.getUpdatesChecker().getRunningVersions().headphonesUpdateRequired);
    EXPECT_FALSE(v.getHeadphonesMiddleware().isDeviceThreadRunning());
    ASSERT_TRUE(hasProcessRecord(headphonesKey));

    // The unit now runs what the record names: attached again, it runs and the record goes.
    record.newVersion = v.lockHeadphones()->getVersion();
    store.addProcess(record);
    v.selectHeadphones(headphonesKey);
    ASSERT_TRUE(pumpUntil([&] { return v.getHeadphonesMiddleware().isDeviceThreadRunning(); }));
    ASSERT_TRUE(pumpUntil([&] { return !v.getFirmwareSplash()->isVisible(); }));
    EXPECT_FALSE(hasProcessRecord(headphonesKey));
    EXPECT_FALSE(v.getUpdatesChecker().getRunningVersions().headphonesUpdateRequired);
}

TEST_F(MainViewOverSimulatedUnits, FirmwareUpdateRequiredAttachesHeldWhateverTheCheckSwitch)
{
    auto& v = view();
    attachHeadphones();
    const auto unit = v.lockHeadphones();
    v.setFwUpdateCheckEnabled(false);
    v.onHeadphonesConnectResult(ReturnValue::FirmwareUpdateRequired, unit);
    ASSERT_TRUE(pumpUntil([&] { return v.getFirmwareSplash()->isVisible(); }));
    EXPECT_FALSE(v.getHeadphonesMiddleware().isDeviceThreadRunning());

    // "Cancel" hides the splash and drops the held unit.
    ASSERT_TRUE(v.getFirmwareSplash()->onResult(1));
    EXPECT_FALSE(v.getFirmwareSplash()->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return v.lockHeadphones() == nullptr; }));
}

TEST_F(MainViewOverSimulatedUnits, ConnectionErrorMessageIsShownOnceAtATime)
{
    auto& v = view();
    attachHeadphones();
    const auto unit = v.lockHeadphones();
    const juce::String title = "Error while connecting to device";

    v.onHeadphonesConnectResult(ReturnValue::InitialStateReadFailed, unit);
    ASSERT_TRUE(pumpUntil([&] { return openMessages(title) == 1; }));
    auto* first = v.getConnectionErrorMessage();
    ASSERT_NE(first, nullptr);
    auto* message = dynamic_cast<NVSmallModalDialog*>(first);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMessageLabel().getText(),
              "Connection error detected. Some features may not be available.\n\nWe recommend restarting the device.");
    // The unit counts as attached.
    EXPECT_EQ(v.lockHeadphones(), unit);

    // A second attach with the same result while the message is open opens no second one.
    v.onHeadphonesConnectResult(ReturnValue::InitialStateReadFailed, unit);
    pumpFor(200);
    EXPECT_EQ(openMessages(title), 1);
    EXPECT_EQ(v.getConnectionErrorMessage(), first);

    // Closed, it comes back at the next change while the result is still 28.
    closeAllMessages();
    EXPECT_EQ(v.getConnectionErrorMessage(), nullptr);
    v.onHeadphonesConnectResult(ReturnValue::InitialStateReadFailed, unit);
    ASSERT_TRUE(pumpUntil([&] { return openMessages(title) == 1; }));
}

// One dialog at a time also for the message the timer opens.
TEST_F(MainViewOverSimulatedUnits, TheConnectionErrorMessageWaitsWhileAnotherDialogIsUp)
{
    auto& v = view();
    attachHeadphones();
    const auto unit = v.lockHeadphones();
    const juce::String title = "Error while connecting to device";
    v.showLinkDialog();
    ASSERT_TRUE(pumpUntil([&] { return v.getLinkDialog() != nullptr && v.getLinkDialog()->isUp(); }));

    v.onHeadphonesConnectResult(ReturnValue::InitialStateReadFailed, unit);
    pumpFor(200);
    EXPECT_EQ(openMessages(title), 0);
    EXPECT_EQ(v.getConnectionErrorMessage(), nullptr);

    // Once it is closed, the next change shows the message.
    v.getLinkDialog()->closeDialog();
    ASSERT_TRUE(pumpUntil([&] { return !v.getLinkDialog()->isUp(); }));
    v.onHeadphonesConnectResult(ReturnValue::InitialStateReadFailed, unit);
    ASSERT_TRUE(pumpUntil([&] { return openMessages(title) == 1; }));
}

TEST_F(MainViewOverSimulatedUnits, SecondTransmitterShowsOneMessageAndKeepsTheFirst)
{
    auto& v = view();
    ASSERT_TRUE(pumpUntil([&] { return v.lockTransmitter() != nullptr; }));
    const auto first = v.lockTransmitter();
    norvik::sim::UnitConfig config = setup->transmitter->config();
    config.serialNumber = "SIM-TX-0002";
    config.bleAddress.clear();
    setup->bus().plug(config);
    const juce::String title = "More transmitters connected";
    ASSERT_TRUE(pumpUntil([&] { return openMessages(title) == 1; }));
    // Every later rebuild finds the message still open.
    for (int i = 0; i < 5; ++i)
    {
        v.deviceUpdated(nullptr);
        pumpFor(60);
    }
    EXPECT_EQ(openMessages(title), 1);
    EXPECT_EQ(v.lockTransmitter(), first);
}

TEST_F(MainViewOverSimulatedUnits, SleepAndWakeDropTheUnitsAndRestartScanningWithTheirLogLines)
{
    auto& v = view();
    attachBoth();

    log.lines.clear();
    v.systemGoingToSleep();
    EXPECT_FALSE(v.isAwake());
    EXPECT_EQ(v.lockHeadphones(), nullptr);
    EXPECT_EQ(v.lockTransmitter(), nullptr);
    EXPECT_FALSE(v.getHeadphonesMiddleware().isDeviceThreadRunning());
    EXPECT_FALSE(v.getTransmitterMiddleware().isDeviceThreadRunning());
    EXPECT_TRUE(contains(log.lines, "--/ Going to sleep - pre  \\--"));
    EXPECT_TRUE(contains(log.lines, "--\\ Going to sleep - done /--"));

    // A second sleep does nothing and writes nothing.
    const auto linesAfterSleep = log.lines.size();
    v.systemGoingToSleep();
    EXPECT_EQ(log.lines.size(), linesAfterSleep);

    v.systemWokeUpFromSleep();
    EXPECT_TRUE(v.isAwake());
    EXPECT_TRUE(contains(log.lines, "--/ Waking up - pre  \\--"));
    EXPECT_TRUE(contains(log.lines, "--\\ Waking up - done /--"));
    const auto linesAfterWake = log.lines.size();
    v.systemWokeUpFromSleep();
    EXPECT_EQ(log.lines.size(), linesAfterWake);

    // Scanning finds the units again; the transmitter connects by itself.
    ASSERT_TRUE(pumpUntil([&] { return v.lockTransmitter() != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return v.getDeviceManager().hasDevice(headphonesKey); }));
}

TEST_F(MainViewOverSimulatedUnits, ScannerResetRunsOnceAndReenablesTheMenu)
{
    auto& v = view();
    auto& menu = v.getTopBar().getDevicesMenu();
    v.startScannerReset();
    v.startScannerReset();
    EXPECT_TRUE(v.isScannerResetRunning());
    EXPECT_FALSE(menu.isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !v.isScannerResetRunning() && menu.isEnabled(); }));
}

TEST_F(MainViewOverSimulatedUnits, NotificationsReachTheirOwnUnitsMapWithoutBlockingTheirThread)
{
    auto& v = view();
    attachBoth();
    const auto headphones = v.lockHeadphones();
    const auto transmitter = v.lockTransmitter();
    const auto txParams = v.getTransmitterMiddleware().getSharedParams();
    const auto hpParams = v.getHeadphonesMiddleware().getSharedParams();
    ASSERT_NE(txParams, nullptr);
    ASSERT_NE(hpParams, nullptr);
    const int txMode = txParams->getParamId("mode");
    ASSERT_GE(txMode, 0);

    // From a unit's thread while the message thread is busy elsewhere: nothing waits for it.
    std::atomic<bool> returned{false};
    std::thread unitThread(
        [&]
        {
            const int event[2] = {136, 5};
            v.deviceEventReceived(headphones.get(), event);
            v.parameterChanged(transmitter.get(), "mode", "4");
            returned = true;
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned) << "a unit's thread waited for the message thread";
    unitThread.join();

    const auto entry = txParams->find(txMode);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(std::get<std::string>(entry->value), "4");
    ASSERT_TRUE(
        pumpUntil([&] { return v.getSettingsPage().getAssignmentsArea().pressOverlay.getIndicator(0).isVisible(); }));

    // A unit that is not in use reports nothing into a map.
    const int hpMode = hpParams->getParamId("mode");
    const auto before = hpParams->find(hpMode);
    v.parameterChanged(nullptr, "mode", "3");
    const auto after = hpParams->find(hpMode);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->value, after->value);
}

TEST_F(MainViewOverSimulatedUnits, KeyboardShortcutsToggleDebugControlsAndPassKeysOn)
{
    auto& v = view();
    const juce::KeyPress ctrlShiftD('d', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE(v.keyPressed(ctrlShiftD));
    EXPECT_TRUE(v.getTopBar().debugSwitch.isVisible());
    EXPECT_FALSE(v.keyPressed(ctrlShiftD));
    EXPECT_FALSE(v.getTopBar().debugSwitch.isVisible());
}

TEST_F(MainViewOverSimulatedUnits, TeardownWithBothUnitsRunningEnds)
{
    attachBoth();
    destroyWithin(20);
    EXPECT_EQ(component, nullptr);
}

TEST_F(MainViewOverSimulatedUnits, RendersTheMainViewWithBothUnits)
{
    auto& v = view();
    const auto outDir = juce::SystemStats::getEnvironmentVariable("NORVIK_SHOT_DIR", {});
    const auto shoot = [&](const juce::String& name)
    {
        const auto image = component->createComponentSnapshot(component->getLocalBounds());
        EXPECT_EQ(image.getWidth(), 1096);
        if (outDir.isNotEmpty())
        {
            juce::File file(juce::File(outDir).getChildFile(name));
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(image, out);
        }
    };
    shoot("main-view-connect-overlay.png");
    attachBoth();
    ASSERT_TRUE(pumpUntil([&] { return !v.getConnectOverlay()->isVisible(); }));
    shoot("main-view-units-connected.png");
}

TEST(NorvikKeyListener, F4WithAltQuitsWithCtrlClosesOtherwiseUnused)
{
    NorvikKeyListener listener;
    std::vector<int> actions;
    listener.onKey = [&](int action) { actions.push_back(action); };
    const auto f4 = juce::KeyPress::F4Key;
    EXPECT_TRUE(listener.keyPressed(juce::KeyPress(f4, juce::ModifierKeys::altModifier, 0), nullptr));
    EXPECT_TRUE(listener.keyPressed(juce::KeyPress(f4, juce::ModifierKeys::ctrlModifier, 0), nullptr));
    EXPECT_TRUE(listener.keyPressed(
        juce::KeyPress(f4, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0), nullptr));
    EXPECT_FALSE(listener.keyPressed(juce::KeyPress(f4, 0, 0), nullptr));
    EXPECT_FALSE(listener.keyPressed(juce::KeyPress('q', juce::ModifierKeys::altModifier, 0), nullptr));
    EXPECT_EQ(actions, (std::vector<int>{0, 1, 0}));
}

TEST(KalvoStarConstrainer, KeepsThePositionAndTheFixedSize)
{
    KalvoStarConstrainer constrainer;
    constrainer.fixedWidth = 1100;
    constrainer.fixedHeight = 660;
    juce::Rectangle<int> bounds(30, 40, 1500, 200);
    constrainer.checkBounds(bounds, {}, {}, false, false, true, true);
    EXPECT_EQ(bounds, juce::Rectangle<int>(30, 40, 1100, 660));
}

TEST(MainWindowOnTheDesktop, OpensAtTheContentSizeAndStaysThere)
{
    TemporaryHome home;
    auto setup = SimulatedUnitsSetup::start();
    ASSERT_NE(setup, nullptr);
    auto window = std::make_unique<MainWindow>("NORVIK HEADPHONES", partsIn(home.folder));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getName(), "NORVIK HEADPHONES");
    ASSERT_NE(window->getMainComponent(), nullptr);
    EXPECT_EQ(window->getMainComponent()->getBounds().getWidth(), 1096);
    EXPECT_EQ(window->getMainComponent()->getBounds().getHeight(), 632);
    EXPECT_FALSE(window->getMainView()->isWindowHidden());
    // The window manager maps the window and gives it its size a moment later.
    ASSERT_TRUE(pumpUntil([&] { return window->getWidth() == 1096 && window->getHeight() == 632; }));
    pumpFor(200);

    // A resize keeps the window at its fixed size; a move works.
    const auto before = window->getBounds();
    window->setBoundsConstrained(before.withSize(1500, 900).translated(10, 10));
    pumpFor(100);
    EXPECT_EQ(window->getMainComponent()->getWidth(), 1096);
    EXPECT_EQ(window->getMainComponent()->getHeight(), 632);
    EXPECT_EQ(window->getWidth(), before.getWidth());
    EXPECT_EQ(window->getHeight(), before.getHeight());
    EXPECT_EQ(window->getPosition(), before.getPosition().translated(10, 10));

    // Hidden to the tray, without a native window while hidden, and back, twice.
    const auto shownAt = window->getBounds();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        MainWindow::handleTrayMenuResult(4, window.get());
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isOnDesktop());
        EXPECT_TRUE(window->isHiddenToTray());
        EXPECT_TRUE(window->getMainView()->isWindowHidden());
        pumpFor(100);
        MainWindow::handleTrayMenuResult(2, window.get());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isOnDesktop());
        EXPECT_FALSE(window->isHiddenToTray());
        EXPECT_FALSE(window->getMainView()->isWindowHidden());
        // Where the window manager puts it again is checked on the X server by the program's shell test.
        EXPECT_TRUE(pumpUntil([&] { return window->getWidth() == shownAt.getWidth(); }));
    }

    window.reset();
}

namespace
{
int dialogWindowsOnTheDesktop()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        count += dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)) != nullptr ? 1 : 0;
    return count;
}

// A left click on the component's centre, as the window system hands it to the window.
void clickThroughTheWindow(juce::ComponentPeer& peer, juce::Component& target)
{
    const auto at = peer.globalToLocal(target.getScreenBounds().getCentre().toFloat());
    const auto when = juce::Time::currentTimeMillis();
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                          juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, when);
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          when + 60);
    pumpFor(150);
}
} // namespace

TEST(MainWindowWithADialogUp, TakesNoInputAndOpensNoSecondDialog)
{
    TemporaryHome home;
    auto setup = SimulatedUnitsSetup::start();
    ASSERT_NE(setup, nullptr);
    auto window = std::make_unique<MainWindow>("NORVIK HEADPHONES", partsIn(home.folder));
    ASSERT_TRUE(pumpUntil([&] { return window->getWidth() == 1096 && window->isShowing(); }));
    auto& v = *window->getMainView();
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    v.getConnectOverlay()->setVisible(false);
    main_view_events::ControlLookup lookup;
    lookup.setRoots({&v.getSectionMenu()});
    auto* thirdSection = lookup.find(65);
    ASSERT_NE(thirdSection, nullptr);
    auto& viewport = v.getSettingsViewport();

    // Without a dialog the click scrolls the page to its section.
    clickThroughTheWindow(*peer, *thirdSection);
    ASSERT_GT(viewport.getViewPositionY(), 0) << "the click does not reach the window at all";
    viewport.setViewPosition(0, 0);

    v.showLinkDialog();
    ASSERT_TRUE(pumpUntil([&] { return v.getLinkDialog() != nullptr && v.getLinkDialog()->isUp(); }));
    auto* firstWindow = v.getLinkDialog()->findDialogWindow();
    clickThroughTheWindow(*peer, *thirdSection);
    EXPECT_EQ(viewport.getViewPositionY(), 0) << "a click on the window went through the dialog";

    // The window's own ways to a dialog open none while one is up.
    v.showLinkDialog();
    v.showFactoryResetDialog();
    v.showUpdateDialog();
    pumpFor(100);
    EXPECT_EQ(dialogWindowsOnTheDesktop(), 1);
    EXPECT_EQ(v.getLinkDialog()->findDialogWindow(), firstWindow);
    EXPECT_TRUE(v.getFactoryResetDialog() == nullptr || !v.getFactoryResetDialog()->isUp());
    // The same dialog asked for again only comes to the front, in its one window.
    KVDlgBase::showModalDialog(v.getLinkDialog(), false);
    pumpFor(50);
    EXPECT_EQ(dialogWindowsOnTheDesktop(), 1);
    EXPECT_EQ(v.getLinkDialog()->findDialogWindow(), firstWindow);

    // Closed, the window takes clicks again.
    v.getLinkDialog()->closeDialog();
    ASSERT_TRUE(pumpUntil([&] { return dialogWindowsOnTheDesktop() == 0; }));
    clickThroughTheWindow(*peer, *thirdSection);
    EXPECT_GT(viewport.getViewPositionY(), 0);
    window.reset();
}
