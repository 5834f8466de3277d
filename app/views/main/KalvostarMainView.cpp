/*
 * Builds and runs the main view of a headphones control program: it lays out pages, menus, meters,
 * editor and overlays and joins them to the device manager, the middlewares, the connect queue and
 * the update checker. Part of the work runs off the message thread, so results come back through
 * stored flags, weak references and handlers that the controller can shut off. Construction
 * installs handlers before the device scan starts, initializeContent then places the components,
 * and the destructor stops threads and timers before the members go. Sleep, wake-up and a
 * Bluetooth reset take the device side down and up again in a fixed order.
 */
#include "views/main/KalvostarMainView.h"

#include "files/KnownDevicesStore.h"
#include "files/Platform.h"
#include "norvik/FreedMemory.h"
#include "ui/ControlTag.h"
#include "versions/ParameterIds.h"
#include "views/eq/SoundProfileResponseCurve.h"

#include <chrono>
#include <thread>

using norvik::kalvostar::IIRComputations::defaultSoundProfileText;
using norvik::kalvostar::IIRComputations::parseBandList;

namespace
{
// The index is the tooltip's id, so inserting a line shifts the text of each id after it.
// tooltipText() checks the range before it reads here.
const char* const tooltipTable[KalvostarMainView::tooltipCount] = {
    nullptr, // 0 is composed
    "Jump to desired section",
    "Output volume",
    "Input level",
    "Output level peak (K-weighted dBSPL)",
    "Output level RMS (K-weighted dBSPL)",
    "Mute the output",
    "Dim the output",
    "Velvetair signal strength",
    "Headphones battery status",
    "Select device to control",
    "Got feedback? Click to let us know.",
    "Refresh list of available devices",
    "Bluetooth is not available. Resolve the issues and refresh devices.",
    "Start/Stop Bluetooth audio pairing",
    "Switch to Bluetooth to access this feature",
    "Switch between Velvetair and Bluetooth manually or choose to automatically switch to Bluetooth once Velvetair "
    "is unavailable",
    "Switch to Velvetair or Bluetooth to access this feature",
    "Loudness guard protects your ears from levels that exceed a specified threshold",
    "Set loudness guard threshold (RMS, K-weighted dBSPL)",
    "Select monitoring option",
    "Lock all headphones buttons",
    "Only use the most essential voice prompts (on/off, active audio connection and Bluetooth status)",
    "Automatically turn off the device after 1 hour of no playback",
    "Automatically pair NVH to NORVIK HEADPHONES software on this computer",
    "Set sample rate of the headphones in USB mode",
    "Set buffer size of the headphones in USB mode",
    "Monitor your audio as if you're sitting in the perfect studio with perfect speakers",
    "Feature not available now",
    "Select your preferred sound profile",
    "Customize sound profile",
    "Reset all frequency bands",
    "Activate/deactivate frequency band",
    "Drag the bands to set gain and frequency. Click band and scroll or hold Ctrl to change q-factor. Double click "
    "to reset band. Click the box to enter values.",
    "Click to trigger target volume. Ctrl + click to store the current value.",
    "Select audio connection of the transmitter",
    "Set level of the transmitter's analog output",
    "Set sample rate of the transmitter in USB mode",
    "Set buffer size of the transmitter in USB mode",
    "Connect transmitter via USB to control the device",
    "Overview of active/inactive audio and data connections. Green: active - grey: inactive.",
    "Reset all button assignments to default",
    "Long press on both custom buttons to enable/disable lock mode",
    "Select feature to assign",
    "Reset headphones and transmitter to factory default",
    "Pair new headphones with the connected transmitter",
    "Select a different wireless profile if you experience audio dropouts in Velvetair mode",
    "Enable if you're using more than one NVH in the same room",
    "Switch to Velvetair and connect the transmitter to access this feature",
    "sleep period after successful notif read, enter to apply",
    "sleep period after no notification to read, enter to apply",
    "sleep period after more than 1 empty notification, enter to apply",
};

juce::String productName() { return juce::String("NORVIK") + " " + juce::String("Headphones").toUpperCase(); }
} // namespace

//==============================================================================
// The device manager as the connect queue reaches it.
class KalvostarMainView::DeviceManagerAccess : public IDeviceManagerAccess
{
public:
    explicit DeviceManagerAccess(KalvostarDeviceManager& m) : manager(m) {}
    // Hands out shared ownership, so a unit that the queue is working on stays alive even if the
    // manager drops it meanwhile.
    std::shared_ptr<KalvostarDevice> findDevice(const std::string& id) override { return manager.findDevice(id); }

private:
    KalvostarDeviceManager& manager;
};

// The view's parts as the controller reaches them on the connect threads.
class KalvostarMainView::ControllerHost : public norvik::MainViewController::Host
{
public:
    explicit ControllerHost(KalvostarMainView& v) : view(v) {}

    bool isManaged(const std::string& key) override { return view.deviceManager.hasDevice(key); }
    bool hasUnfinishedUpdate(KalvostarDevice& unit) override { return view.hasUnfinishedUpdate(unit); }
    // NVH sets the headphones' flag, and any other type counts as the transmitter.
    void setUpdateRequired(int deviceType, bool required) override
    {
        if (deviceType == IKalvostarDevice::NVH)
            view.setHeadphonesUpdateFlag(required);
        else
            view.setTransmitterUpdateFlag(required);
    }
    void headphonesAttached() override
    {
        // Headphones that attach while the gap log is on get the parameter now, since they may not
        // have been there when it was switched on.
        if (view.servicePanel.isGapLogOn())
            view.headphonesMiddleware.setParameter(norvik::asInt(norvik::ParameterId::gapDebug), std::string("2"));
    }

private:
    KalvostarMainView& view;
};

// Resets the Bluetooth side on its own thread: every step may block inside the
// Bluetooth layer, and the message thread must stay free meanwhile.
class KalvostarMainView::ScannerResetThread
{
public:
    explicit ScannerResetThread(KalvostarMainView* owner)
        : view(owner), thread("ScannerResetThread", [this](norvik::WorkerThread& self) { run(self); })
    {
    }

    void start() { thread.start(); }
    // run() looks at the stop flag between its steps, so a step that is already blocked in the
    // Bluetooth layer has to return first.
    void stop() { thread.stop(); }

private:
    void run(norvik::WorkerThread& self)
    {
        if (view == nullptr)
            return;
        // autoConnect goes first, so that it does not open new connections while the scan, the
        // headphones' link and the Bluetooth layer are taken down in turn.
        view->autoConnect.stop();
        if (self.shouldStop())
            return;
        view->deviceManager.stopBleScan();
        if (self.shouldStop())
            return;
        view->controller.dropHeadphonesOverBle();
        if (self.shouldStop())
            return;
        // There is no stop check between these three calls: once the layer has been reset it is
        // also restarted, and autoConnect with it, so a stop request cannot leave them half down.
        view->deviceManager.resetBle();
        view->deviceManager.restartBle();
        view->autoConnect.restart();
        if (self.shouldStop())
            return;
        // The flags change on the message thread, and the weak reference is checked there, so a
        // view destroyed before the message arrives is not touched. The worker cannot delete its
        // own thread object, so it leaves that to finishScannerReset(), which waits for the second
        // flag.
        juce::MessageManager::callAsync(
            [weak = view->selfReference]
            {
                if (auto* v = weak.get())
                {
                    v->scannerResetRunning = false;
                    v->scannerResetFinished = true;
                }
            });
    }

    KalvostarMainView* const view;
    norvik::WorkerThread thread;
};

namespace
{
// The program's own store and folder where the caller left them unset, so
// known units are remembered and files from units land in the program folder.
norvik::kalvostar::DeviceManagerParts withProgramDefaults(norvik::kalvostar::DeviceManagerParts parts)
{
    // The release call is filled in only along with the program's own store: a caller who brings a
    // store also answers for its release. A release call that is already set is kept.
    if (parts.knownDevices == nullptr)
    {
        parts.knownDevices = KnownDevicesStore::getInstance();
        if (!parts.releaseKnownDevices)
            parts.releaseKnownDevices = [] { KnownDevicesStore::deleteInstance(); };
    }
    if (parts.downloadFolder == juce::File())
        parts.downloadFolder = norvik::files::getProgramFolder().getChildFile("DeviceFiles");
    return parts;
}
} // namespace

//==============================================================================
KalvostarMainView::KalvostarMainView() : KalvostarMainView(Parts{}) {}

// The body follows a strict order: pictures and settings first, then the handlers, then the
// threads, and the device scan last. Only the deviceManager field is moved out of parts, so the
// other fields are still valid where they are read later.
KalvostarMainView::KalvostarMainView(Parts parts)
    : settingsPage(images, this, &KalvostarMainView::tooltipText), meters(this, &KalvostarMainView::tooltipText),
      topBar(images, this, &KalvostarMainView::tooltipText), servicePanel(images, this),
      controllerHost(std::make_unique<ControllerHost>(*this)),
      controller(headphonesMiddleware, transmitterMiddleware, autoConnect, *controllerHost, this),
      deviceManager(this, withProgramDefaults(std::move(parts.deviceManager))),
      deviceManagerAccess(std::make_unique<DeviceManagerAccess>(deviceManager)),
      settings(parts.settingsFile == juce::File() ? getSettingsFilePath() : parts.settingsFile),
      updatesChecker(parts.updatePlatform != nullptr ? *parts.updatePlatform : systemUpdatePlatform(),
                     parts.updateChecker.value_or(UpdatesChecker::defaultOptions()))
{
    // Each slot starts with the default bands, so the presets need to name just the bands in which
    // they differ.
    for (auto& profile : soundProfiles)
        profile = parseBandList(defaultSoundProfileText);
    selfReference = this;
    images.loadPendingImages();
    // Made here rather than with the content: the result handlers keep their
    // update-required flags from the first unit on. After the pictures: their
    // buttons take theirs when made.
    firmwareSplash = std::make_unique<ForceUpdateSplash>(images);
    softwareSplash = std::make_unique<ForceUpdateSplash>(images);
    setLookAndFeel(&lookAndFeel);
    settings.load();
    controller.setFwUpdateCheckEnabled(settings.fwUpdateCheck);
    connectOverlay =
        std::make_unique<ConnectOverlay>(images.getImage("ConnectOverlay_png"), images.getImage("xclose_svg"));

    headphonesMiddleware.onParameterChanged = [this](int id, ParamValue value)
    { return onDeviceParameterChanged(id, value); };
    transmitterMiddleware.onParameterChanged = [this](int id, ParamValue value)
    { return onDeviceParameterChanged(id, value); };
    settingsViewport.onScrolled = [this](int top) { trackSection(top); };
    updatesChecker.setCheckResultCallback(
        [this](UpdatesChecker::eCheckResults result, norvik::kalvostar::SWUpdateDescription description)
        {
            {
                // Only the latest result is kept: one that has not been picked up is replaced by
                // the next. The lock ends before the flag is raised, so a reader that sees the
                // flag need not wait for this block.
                const std::lock_guard lock(updateResultLock);
                pendingUpdateResult = result;
                pendingUpdateDescription = std::move(description);
            }
            // Stored last and with release order, so a thread that reads true with acquire order
            // also sees the result written above.
            updateResultPending.store(true, std::memory_order_release);
        });

    // The menu, the device manager and both result handlers are set before the thread starts, as
    // the thread may use them at once.
    connectQueue.setDevicesMenu(&topBar.getDevicesMenu());
    connectQueue.setDeviceManager(deviceManagerAccess.get());
    connectQueue.setOnConnectResult(controller.guarded(&norvik::MainViewController::onHeadphonesConnectResult));
    connectQueue.setOnDisconnectResult(controller.guarded(&norvik::MainViewController::onHeadphonesDisconnected));
    connectQueue.startThread();

    autoConnect.setDevicesMenu(topBar.getDevicesMenu());
    autoConnect.startThread();

    updateDialog = std::make_unique<FWSWUpdateDlg>(
        images, &headphonesMiddleware, &transmitterMiddleware, &updatesChecker,
        FWUpdateProcessStore(parts.fwUpdateProcessFile == juce::File() ? getFWUpdateProcessFilePath()
                                                                       : parts.fwUpdateProcessFile));
    updatesChecker.setAutoCheckEnabled(settings.autoCheckForUpdates);

    framePacer.start(timerPeriodMs);
    awake = true;

    // The last step, because units found by the scan may be reported at once to the handlers,
    // splashes and dialog made above.
    deviceManager.init();
    deviceManager.scanStart();
}

KalvostarMainView::~KalvostarMainView()
{
    // Results from now on are dropped; one under way has ended.
    controller.close();
    // The reset thread is stopped before autoConnect, since its closing steps call
    // autoConnect.restart() and would undo the stop below.
    if (scannerResetThread != nullptr)
        scannerResetThread->stop();
    // Joined here rather than only signalled: its result handlers reach
    // members that die before the queue itself.
    connectQueue.stopThread();
    autoConnect.stop();
    deviceManager.scanStop();
    headphonesMiddleware.stop();
    transmitterMiddleware.stop();
    framePacer.stop();

    // No unit may report into a view that is going: after these calls no
    // notification is running here, and the manager's reports end once any
    // report already under way (under the manager's lock) has returned.
    for (auto unit : {lockHeadphones(), lockTransmitter()})
        if (unit != nullptr)
            unit->setNotificationsListener(nullptr);
    deviceManager.getDevices();

    // A download window still open goes with the view (its thread is joined).
    delete downloadProgress.get();
    // Messages and dialogs still open are drawn from this view's pictures.
    KVDlgBase::deleteDialogsOver(images);

    // The look and feel is a member of this view, and JUCE expects no component to use it any more
    // when it is destroyed.
    setLookAndFeel(nullptr);
}

//==============================================================================
void KalvostarMainView::initializeContent()
{
    // The layout is computed from the size at this moment, so the view needs its bounds before
    // this call.
    const int w = getWidth();
    const int h = getHeight();

    // The order carries meaning: the section menu takes its titles from the settings page that the
    // first call fills, the presets go into that page's curves, and the splashes come last so that
    // they lie over the rest.
    placeFrameAndSettingsPage(w, h);
    placeSectionMenuAndMeters();
    placeEditorAndOverlay(w, h);
    loadSoundProfilePresets();
    placeUpdateSplashes();

    updateDevicesMenu();

    settingsPage.hideFallbackModeRow();
    settingsPage.layoutCategories();
    settingsPage.hideBoomMicrophoneCategory();
    settingsPage.layoutCategories();
    // Entry 4 of the section menu is hidden as well, and the menu is laid out again for the
    // entries that are left.
    if (sectionMenuItems[4] != nullptr)
    {
        sectionMenuItems[4]->setVisible(false);
        sectionMenu.layoutItems();
    }

    setTransmitterControlsEnabled(false);
    settingsPage.showUpdateAndUsageSettings(settings);
    settingsPage.softwareVersionLabel.setText(softwareVersion, juce::dontSendNotification);
    updatesChecker.setSoftwareVersion(softwareVersion);

    resetHeadphonesView();
    resetTransmitterView();
    contentInitialised = true;
}

// Backgrounds, the service panel, the top and bottom bars and the scrolled settings page.
void KalvostarMainView::placeFrameAndSettingsPage(int w, int h)
{
    contentBackground.setBackgroundImage(images.getImage("Rectangle_1466_png"));
    contentBackground.setTopLeftPosition(252, 6);
    addAndMakeVisible(contentBackground);

    // The service panel gets the same picture and position as the content background. It is added
    // further down, after the viewport and without being shown, so it lies over the settings page
    // once it is made visible.
    servicePanel.initContent();
    servicePanel.setBackgroundImage(images.getImage("Rectangle_1466_png"));
    servicePanel.setTopLeftPosition(252, 6);

    topBar.setBounds(0, 0, w, 32);
    topBar.setBackgroundColour(lookAndFeel.findColour(NVColours::id(8)));
    topBar.initContent();
    const auto bleInit = int(deviceManager.getBleInitResult());
    // The results 2, 3 and 4 count as Bluetooth not available, any other as available.
    // finishScannerReset() applies the same test after a reset.
    topBar.setBluetoothAvailable(!(bleInit == 2 || bleInit == 3 || bleInit == 4));
    topBar.layoutStatusIcons();

    bottomBar.setBounds(0, h - 24, w, 24);
    bottomBar.setBackgroundColour(lookAndFeel.findColour(NVColours::id(8)));
    addAndMakeVisible(bottomBar);

    addAndMakeVisible(settingsViewport);
    settingsPage.initContent();
    addChildComponent(servicePanel);
    addAndMakeVisible(topBar);

    settingsViewport.setScrollBarThickness(8);
    // The viewport does not own the page (false), because the page is a member of this view. The
    // page is made 780 - 8 = 772 pixels wide, which leaves the vertical scroll bar its place
    // beside it.
    settingsViewport.setViewedComponent(&settingsPage, false);
    settingsViewport.setBounds(304, 47, 780, 547);
    settingsPage.setSize(780 - 8, 547);
    settingsPage.layoutCategories();
}

void KalvostarMainView::placeSectionMenuAndMeters()
{
    // The selector picture sets the size of the menu and its entries; a missing picture gives a
    // size of 0. With a picture 30 pixels high the menu becomes 10 * 30 + 20 = 320 high.
    const auto selector = images.getImage("menu_selector_png");
    const int iw = selector != nullptr ? juce::roundToInt(selector->getWidth()) : 0;
    const int ih = selector != nullptr ? juce::roundToInt(selector->getHeight()) : 0;
    sectionMenu.setBounds(15, 50, iw, 10 * ih + 20);
    addAndMakeVisible(sectionMenu);
    sectionMenu.getHighlight().setBackgroundImage(selector);
    sectionMenu.getHighlight().setVisible(true);
    buildSectionMenu(iw, ih);

    meters.setBounds(16, 409, 240, 187);
    addAndMakeVisible(meters);
    meters.initContent(images);
}

// The sound-profile editor on its backdrop, the tooltip line and the connect overlay.
void KalvostarMainView::placeEditorAndOverlay(int w, int h)
{
    // The backdrop covers the whole view and is about 83 % opaque (0xd4 of 0xff). The editor is
    // its child, so showing or hiding the backdrop does the same to the editor.
    editorBackdrop.setBounds(0, 0, w, h);
    editorBackdrop.setBackgroundColour(juce::Colour(0xd4141414));
    // Centres 808 by 448 through their halves, 404 and 224: in a view 1100 wide the left edge is
    // at 550 - 404 = 146.
    profileEditor.setBounds(w / 2 - 404, h / 2 - 224, 808, 448);
    profileEditor.initContent(this, images);
    if (profileEditor.curve != nullptr)
        profileEditor.curve->onBandChanged = [this](int band) { profileBandEdited(band); };
    editorBackdrop.addAndMakeVisible(profileEditor);

    tooltipWindow.setBounds(0, h - 24, w, 24);
    addAndMakeVisible(tooltipWindow);

    addChildComponent(editorBackdrop);

    const int topBarHeight = topBar.getHeight();
    // The overlay leaves the top bar and the 24-pixel tooltip line free: at a view height of 620
    // it is 620 - 32 - 24 = 564 high and reaches from 32 to 596.
    connectOverlay->setBounds(0, topBarHeight, w, juce::jmax(h - topBarHeight, 0) - 24);
    addChildComponent(*connectOverlay);
    updateConnectOverlay(true);
}

// The two fixed profiles, then every profile button's curve.
void KalvostarMainView::loadSoundProfilePresets()
{
    // Bands not named here keep the default from the constructor, as bands 2 and 3 do in both
    // presets. Slot 0 is left at the default altogether.
    auto& enhancedBass = soundProfiles[1];
    enhancedBass.bands[0] = {110.0f, 4.5f, 1.0f, 8, true};
    enhancedBass.bands[1] = {144.0f, 1.2f, 1.0f, 5, true};
    enhancedBass.bands[4] = {10000.0f, -2.0f, 1.0f, 9, true};
    auto& enhancedHighs = soundProfiles[2];
    enhancedHighs.bands[0] = {110.0f, -1.0f, 1.0f, 8, true};
    enhancedHighs.bands[4] = {10000.0f, 4.5f, 1.0f, 9, true};
    for (int slot = 0; slot < profileSlotCount; ++slot)
    {
        // A copy, because applySoundProfile() assigns its argument to this same slot. The editor
        // is not refreshed; the call is made for the curves on the buttons.
        const auto profile = soundProfiles[size_t(slot)];
        applySoundProfile(slot, profile, false);
    }
}

void KalvostarMainView::placeUpdateSplashes()
{
    firmwareSplash->setBounds(getLocalBounds());
    firmwareSplash->setTitleText("Firmware update required");
    firmwareSplash->setMessageText("Please download and install the latest firmware");
    firmwareSplash->onResult = [this](int button) { return firmwareSplashResult(button); };
    addChildComponent(*firmwareSplash);

    softwareSplash->setBounds(getLocalBounds());
    softwareSplash->setTitleText("Software update required");
    softwareSplash->setMessageText("Please download and install the latest version of " + productName());
    softwareSplash->onResult = [this](int button) { return softwareSplashResult(button); };
    addChildComponent(*softwareSplash);
}

void KalvostarMainView::buildSectionMenu(int itemWidth, int itemHeight)
{
    const auto titles = settingsPage.getSectionTitles();
    for (int i = 0; i < profileSlotCount; ++i)
    {
        // The menu is given a plain pointer, so the shared pointer stored in sectionMenuItems is
        // what keeps the button alive.
        auto item = std::make_shared<LeftClickOnly<NVKickButton>>(norvik::sectionButton(i), nullptr, 2);
        item->setSize(itemWidth, itemHeight);
        item->setTexts(i < titles.size() ? titles[i] : juce::String(), {});
        item->setTextJustification(juce::Justification::centredLeft);
        item->setTextInsets(18, 0, 0, 0);
        item->setColour(juce::TextButton::textColourOffId, lookAndFeel.findColour(NVColours::id(0)));
        item->setColour(juce::TextButton::textColourOnId, lookAndFeel.findColour(NVColours::id(0)));
        item->setWantsKeyboardFocus(false);
        sectionMenuItems[size_t(i)] = item;
        sectionMenu.addItem(item.get());
        item->addListener(this);
        setTooltipById(*item, 1);
    }
    sectionMenu.layoutItems();
}

void KalvostarMainView::paint(juce::Graphics& g) { g.fillAll(findColour(NVColours::id(5))); }

//==============================================================================
void KalvostarMainView::trackSection(int top)
{
    // The current section is the one at a line a quarter of the way down the visible area: with a
    // height of 547 and a scroll position of 1000 that is 1000 + 136 = 1136. A negative index is
    // raised to 0.
    const auto visibleHeight = settingsViewport.getViewHeight();
    const int probe = top + int(visibleHeight * 0.25);
    int index = juce::jmax(settingsPage.getCategoryIndexAt(probe), 0);
    auto& bar = settingsViewport.getVerticalScrollBar();
    // Near the end of the page a short last section may never reach that line. Within 20 units of
    // the scroll bar's end the next visible category is taken instead, and hidden ones are passed
    // over. If none follows, the index stays.
    if (bar.getCurrentRange().getEnd() >= bar.getMaximumRangeLimit() - 20.0 && index < 6)
        for (int next = index + 1; next < SettingsMainArea::categoryCount; ++next)
            if (settingsPage.isCategoryVisible(next))
            {
                index = next;
                break;
            }
    sectionMenu.select(index);
}

void KalvostarMainView::profileBandEdited(int band)
{
    // Slot -1 means that no profile is selected, and a band outside the range would index past the
    // array.
    if (selectedProfileSlot == -1 || band < 0 || band >= norvik::kalvostar::IIRComputations::bandCount)
        return;
    const auto& working = profileEditor.getProfile();
    // Stored before it is sent, as sendProfileBand() is given the slot and band numbers but not
    // the values. The editor is not refreshed afterwards, because the change came from it.
    soundProfiles[size_t(selectedProfileSlot)].bands[size_t(band)] = working.bands[size_t(band)];
    sendProfileBand(selectedProfileSlot, band);
    applySoundProfile(selectedProfileSlot, working, false);
}

bool KalvostarMainView::firmwareSplashResult(int button)
{
    // Button 1 closes the splash without updating, so each unit whose flag is set is let go: the
    // headphones through an empty selection, the transmitter by disconnecting.
    if (button == 1)
    {
        firmwareSplash->setVisible(false);
        if (firmwareSplash->headphonesUpdateRequired.load())
            selectHeadphones({});
        if (firmwareSplash->transmitterUpdateRequired.load())
            disconnectTransmitter();
    }
    else if (button == 2)
    {
        // Takes the same path as the settings page's own button, so the check is started in one
        // place. This branch does not close the splash.
        if (auto* check = settingsPage.getCheckForUpdatesButton())
            controlEvent(check, 0);
    }
    return true;
}

bool KalvostarMainView::softwareSplashResult(int button)
{
    // Button 1 quits the program here, unlike on the firmware splash. Button 2 shares that
    // splash's path to the update check.
    if (button == 1)
        juce::JUCEApplicationBase::quit();
    else if (button == 2)
        return firmwareSplashResult(2);
    return true;
}

//==============================================================================
void KalvostarMainView::setHeadphonesMeters(bool on)
{
    if (auto unit = lockHeadphones())
        unit->setMeters(on);
}

void KalvostarMainView::forgetDevices(bool all) { deviceManager.forgetDevices(all); }

void KalvostarMainView::setFwUpdateCheckEnabled(bool enabled)
{
    settings.fwUpdateCheck = enabled;
    controller.setFwUpdateCheckEnabled(enabled);
}

//==============================================================================
void KalvostarMainView::setWindowHidden(bool hidden)
{
    headphonesMiddleware.setMeters(!hidden);
    controller.setWindowHidden(hidden);
    // Nobody sees the components while the window is hidden: the hand-over
    // slows down, and the first tick after showing brings everything up to date.
    if (hidden)
        framePacer.startOnTimerOnly(hiddenTimerPeriodMs);
    else
        framePacer.start(timerPeriodMs);
    // While hidden, both middlewares run at the same slow period as the view's timer; when shown,
    // they go back to their own default.
    const int handOverPeriod = hidden ? hiddenTimerPeriodMs : CommunicationMiddleware::timerPeriodMs;
    headphonesMiddleware.setHandOverPeriod(handOverPeriod);
    transmitterMiddleware.setHandOverPeriod(handOverPeriod);
    if (!hidden)
        updateConnectOverlay(true);
    else
        norvik::releaseFreedMemory();
}

void KalvostarMainView::updateConnectOverlay(bool allowed)
{
    // The lock lets this run on a thread other than the message thread. Where it cannot be gained,
    // the overlay stays as it is.
    const juce::MessageManagerLock lock;
    if (!lock.lockWasGained() || connectOverlay == nullptr)
        return;
    const bool attached = lockHeadphones() != nullptr;
    if (attached)
        connectOverlay->setNotConnectedChosen(false);
    connectOverlay->setVisible(allowed && !attached);
}

void KalvostarMainView::showSoftwareUpdateSplash()
{
    if (connectOverlay != nullptr && connectOverlay->isVisible())
        connectOverlay->setVisible(false);
    if (softwareSplash != nullptr)
    {
        // This is the software splash's own flag, separate from the firmware splash's. It is set
        // first so that updateVisibility() can act on it.
        softwareSplash->headphonesUpdateRequired = true;
        softwareSplash->updateVisibility();
    }
}

void KalvostarMainView::showLinkDialog()
{
    // One dialog at a time: a second would open over the first, and the same
    // one again would be reset in the middle of its steps.
    if (KVDlgBase::isAnyDialogUp())
        return;
    // Made on first use and kept for later calls, which is why resetDialog() runs each time:
    // otherwise the steps of the last use could still show.
    if (linkDialog == nullptr)
        linkDialog = std::make_unique<ForceNewUWBLinkDlg>(images, &headphonesDialogUnit, &transmitterDialogUnit);
    linkDialog->resetDialog();
    KVDlgBase::showModalDialog(linkDialog.get(), false);
}

void KalvostarMainView::showFactoryResetDialog()
{
    if (KVDlgBase::isAnyDialogUp())
        return;
    if (factoryResetDialog == nullptr)
        factoryResetDialog = std::make_unique<FactoryResetDlg>(images, &headphonesDialogUnit, &transmitterDialogUnit);
    factoryResetDialog->resetDialog();
    KVDlgBase::showModalDialog(factoryResetDialog.get(), false);
}

void KalvostarMainView::showUpdateDialog()
{
    if (KVDlgBase::isAnyDialogUp())
        return;
    updateDialog->resetDialog();
    KVDlgBase::showModalDialog(updateDialog.get(), false);
}

// Takes a profile into its slot, the button's curve and, on request, the editor. A slot outside
// the range changes nothing and returns false.
bool KalvostarMainView::applySoundProfile(int slot, const SoundProfile& profile, bool refreshEditor)
{
    if (slot < 0 || slot >= profileSlotCount)
        return false;
    soundProfiles[size_t(slot)] = profile;
    // The button may have no curve; the profile is stored all the same. The curve is computed for
    // 48 kHz, whatever rate the headphones use.
    if (auto* curve = settingsPage.getSoundProfileCurve(slot))
        SoundProfileResponseCurve::computeCurve(*curve, profile, 48000.0);
    settingsPage.repaintSoundProfileButton(slot);
    // The editor follows only when it has this slot open; otherwise it would jump to a profile
    // that the user is not editing.
    if (selectedProfileSlot != -1 && selectedProfileSlot == slot && refreshEditor)
        profileEditor.setProfile(profile, slot);
    return true;
}

//==============================================================================
void KalvostarMainView::systemGoingToSleep()
{
    // The exchange lets one call through per waking phase, so a repeated sleep notice does nothing
    // until a wake-up has set the flag again.
    if (!awake.exchange(false))
        return;
    sleepCleanupRunning = true;
    juce::Logger::writeToLog("--/ Going to sleep - pre  \\--");

    // Shared ownership is taken first, so both units outlive the stopping of the threads and the
    // calls made on them below.
    const auto headphones = lockHeadphones();
    const auto transmitter = lockTransmitter();
    controller.stopDeviceThreads();

    if (headphones != nullptr)
    {
        // The handler is called by hand with Ok, so the view handles the lost unit in the usual
        // way before the manager is shut down.
        headphones->disconnect();
        onHeadphonesDisconnected(ReturnValue::Ok, headphones);
    }
    if (transmitter != nullptr)
    {
        transmitter->disconnect();
        onTransmitterDisconnected(ReturnValue::Ok, transmitter);
    }

    try
    {
        // An exception ends this block early and is logged, and the steps after it still run. That
        // matters because the wake-up waits for the flag they clear.
        deviceManager.deinit();
        deviceManager.clearDevices();
        autoConnect.stop();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog(juce::String("Exception in systemGoingToSleep: ") + e.what());
    }

    controller.markDevicesMenuDirty();
    sleepCleanupRunning = false;
    juce::Logger::writeToLog("--\\ Going to sleep - done /--");
}

void KalvostarMainView::systemWokeUpFromSleep()
{
    const auto began = std::chrono::steady_clock::now();
    // The clean-up may still be running on another thread. It is polled at intervals of 10 ms for
    // about 10 s (10'000'000'000 ns), after which the wake-up goes on regardless.
    while (sleepCleanupRunning.load())
    {
        if (std::chrono::steady_clock::now() - began > std::chrono::nanoseconds(10'000'000'000LL))
        {
            juce::Logger::writeToLog("Warning: Sleep cleanup timeout");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (awake.exchange(true))
        return;
    juce::Logger::writeToLog("--/ Waking up - pre  \\--");
    try
    {
        // Brings up the manager and the scan as the constructor does, after clearing devices that
        // may remain. restart() is the counterpart of the stop() made on going to sleep.
        deviceManager.clearDevices();
        deviceManager.init();
        deviceManager.scanStart();
        autoConnect.restart();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog(juce::String("Exception in systemWokeUpFromSleep: ") + e.what());
    }
    juce::Logger::writeToLog("--\\ Waking up - done /--");
    repaint();
}

//==============================================================================
void KalvostarMainView::startScannerReset()
{
    // A second request while a reset is running is dropped here. The flag is lowered by the
    // thread's final message.
    if (scannerResetRunning.exchange(true))
        return;
    topBar.getDevicesMenu().setEnabled(false);
    scannerResetThread = std::make_unique<ScannerResetThread>(this);
    scannerResetThread->start();
}

void KalvostarMainView::finishScannerReset()
{
    // Does nothing until the reset has ended. Reading and clearing the flag in one step makes the
    // rest run once per reset.
    if (!scannerResetFinished.exchange(false))
        return;
    scannerResetThread.reset();
    topBar.getDevicesMenu().setEnabled(true);
    // Read again, because the restart may have ended differently from the first start, for
    // instance when an adapter was added or removed.
    const auto bleInit = int(deviceManager.getBleInitResult());
    topBar.setBluetoothAvailable(!(bleInit == 2 || bleInit == 3 || bleInit == 4));
    topBar.layoutStatusIcons();
    controller.markDevicesMenuDirty();
}

//==============================================================================
bool KalvostarMainView::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    if (mods.isCtrlDown() && mods.isShiftDown() && (code == 'D' || code == 'd'))
        topBar.toggleDebugControls();
    else if (mods.isAltDown() && mods.isShiftDown() && (code == 'F' || code == 'f'))
        servicePanel.getFwUpdateCheckSwitch().triggerClick();
    // False even after a match, so the key press travels on to other components as if it had not
    // been used.
    return false;
}

juce::String KalvostarMainView::tooltipText(int id)
{
    // Id 0 is composed here, so its null entry in the table is never read. An id outside the table
    // gives an empty text.
    if (id == 0)
        return productName() + " version " + softwareVersion;
    if (id < 0 || id >= tooltipCount)
        return {};
    return tooltipTable[id];
}

void KalvostarMainView::setTooltipById(juce::SettableTooltipClient& client, int id)
{
    client.setTooltip(tooltipText(id));
}
