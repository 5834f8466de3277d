#pragma once

#include "core/ReturnValue.h"
#include "devices/KalvostarDevice.h"
#include "devices/manager/KalvostarDeviceManager.h"
#include "files/KVPersistanceSettingsHandler.h"
#include "interfaces/IKalvostarDevice.h"
#include "norvik/Version.h"
#include "protocol/ParamValue.h"
#include "ui/KalvostarLookAndFeel.h"
#include "ui/MRImagesContainer.h"
#include "ui/NVButtons.h"
#include "ui/NVControls.h"
#include "ui/NVFramePacer.h"
#include "ui/NVPanels.h"
#include "ui/NVTooltipComponent.h"
#include "ui/SettingsBlocks.h"
#include "update/UpdateVersions.h"
#include "update/checker/UpdatesChecker.h"
#include "versions/DeviceStatusRecord.h"
#include "views/connection/AutoConnectManager.h"
#include "views/connection/CommunicationMiddleware.h"
#include "views/connection/ConnectQueueManager.h"
#include "views/connection/ConnectionInterfaces.h"
#include "views/connection/MainViewController.h"
#include "views/dialogs/ConnectOverlay.h"
#include "views/dialogs/FactoryResetDlg.h"
#include "views/dialogs/ForceNewUWBLinkDlg.h"
#include "views/dialogs/ForceUpdateSplash.h"
#include "views/dialogs/KVDlgBase.h"
#include "views/dialogs/MiddlewareDialogUnit.h"
#include "views/dialogs/NVSmallModalDialog.h"
#include "views/dialogs/ProgressBackgroundThread.h"
#include "views/eq/IIRComputations.h"
#include "views/eq/SoundProfileEditDialog.h"
#include "views/main/events/ControlEventTables.h"
#include "views/meters/MetersComponent.h"
#include "views/service/DebugComponent.h"
#include "views/service/ServicePanelHost.h"
#include "views/settings/SettingsMainArea.h"
#include "views/topbar/TopBarComponent.h"
#include "views/update/FWSWUpdateDlg.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The one component of the main window: it owns the views, the two
// communication middlewares, the device manager, the connect queue, the
// auto-connect manager, the settings, the update checker and the dialogs.
// The units in use, their connect results and their latest reports belong to
// the controller (norvik::MainViewController), which the other threads reach;
// the 20 ms timer reads it and applies what changed on the message thread.
// app/views/README.md maps which thread calls which method.
class KalvostarMainView : public juce::Component,
                          public NVControlsListener,
                          public juce::Timer,
                          public norvik::kalvostar::KalvostarDeviceManager::KalvostarDeviceManagerListener,
                          public norvik::kalvostar::IKalvostarDeviceNotificationsListener,
                          public IServicePanelHost
{
public:
    using KalvostarDevice = norvik::kalvostar::KalvostarDevice;
    using KalvostarDeviceManager = norvik::kalvostar::KalvostarDeviceManager;
    using IKalvostarDevice = norvik::kalvostar::IKalvostarDevice;
    using ReturnValue = norvik::kalvostar::ReturnValue;
    using ParamValue = norvik::kalvostar::ParamValue;
    using DeviceStatusRecord = norvik::kalvostar::DeviceStatusRecord;
    using SoundProfile = norvik::kalvostar::IIRComputations::SoundProfile;

    static constexpr int profileSlotCount = 6;
    static constexpr int timerPeriodMs = 20;
    static constexpr int hiddenTimerPeriodMs = 250;
    static constexpr int tooltipCount = 52;
    static constexpr const char* softwareVersion = norvik::programVersion;
    static constexpr const char* transmitterSectionTooltip = "Connect transmitter via USB to control the device";

    class ScannerResetThread;

    // What the view is built from; empty parts are the program's own.
    struct Parts
    {
        // The device manager's detectors and store (tests put their own there).
        norvik::kalvostar::DeviceManagerParts deviceManager;
        // The settings file; empty: Settings.json in the program's folder.
        juce::File settingsFile;
        // FWUpdateProcess.json; empty: the program's.
        juce::File fwUpdateProcessFile;
        // Where update checks go and how installers start; null: the system's.
        IUpdatePlatform* updatePlatform = nullptr;
        std::optional<UpdatesChecker::Options> updateChecker;
    };

    KalvostarMainView();
    explicit KalvostarMainView(Parts parts);
    ~KalvostarMainView() override;

    KalvostarMainView(const KalvostarMainView&) = delete;
    KalvostarMainView& operator=(const KalvostarMainView&) = delete;

    // Once, after the view has its size: lays out and fills the content.
    void initializeContent();

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // Control events of every tagged control (defined with the control events).
    void controlEvent(NVControlBase* control, int eventCode) override;

    // The timer runs the 20 ms work when the window has no frames to ride on (see framePacer).
    void timerCallback() override;

    // Device manager listener: on the manager's threads.
    void deviceUpdated(std::shared_ptr<KalvostarDevice> device) override;
    void deviceLost(std::shared_ptr<KalvostarDevice> device) override;
    void deviceFound(std::shared_ptr<KalvostarDevice> device) override;
    void hotplugEvent() override;

    // Unit notifications: on the thread that delivered them.
    void statusReceived(IKalvostarDevice* device, const DeviceStatusRecord& status) override;
    void batteryStatusReceived(IKalvostarDevice* device, int level, bool flag1, bool flag2, bool flag3) override;
    void uwbRssiReceived(IKalvostarDevice* device, int value) override;
    void deviceEventReceived(IKalvostarDevice* device, const int event[2]) override;
    void parameterChanged(IKalvostarDevice* device, const std::string& key, const std::string& value) override;
    void transferProgress(int event, int deviceType, bool ok, const std::string& name, uint32_t size, float progress,
                          float rate) override;
    void gapLogReceived(IKalvostarDevice* device, const std::string& text) override;
    void gapFileUploadFinished(IKalvostarDevice* device) override;

    // The service panel's host: message thread.
    std::shared_ptr<IKalvostarDevice> getHeadphonesInUse() override { return lockHeadphones(); }
    std::shared_ptr<IKalvostarDevice> getTransmitterInUse() override { return lockTransmitter(); }
    void setHeadphonesMeters(bool on) override;
    void forgetDevices(bool all) override;
    void setFwUpdateCheckEnabled(bool enabled) override;

    // System sleep and wake, from the application object on the message thread.
    void systemGoingToSleep();
    void systemWokeUpFromSleep();

    void setWindowHidden(bool hidden);
    bool isWindowHidden() const { return controller.isWindowHidden(); }
    void updateConnectOverlay(bool allowed);
    void showSoftwareUpdateSplash();
    void showLinkDialog();
    void showFactoryResetDialog();
    void showUpdateDialog();
    bool applySoundProfile(int slot, const SoundProfile& profile, bool refreshEditor);
    void startScannerReset();
    void finishScannerReset();
    static juce::String tooltipText(int id);
    static void setTooltipById(juce::SettableTooltipClient& client, int id);

    // Units: connecting, attaching and dropping (the controller's, on the thread that calls).
    void onHeadphonesConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> unit)
    {
        controller.onHeadphonesConnectResult(result, std::move(unit));
    }
    void onHeadphonesDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice> unit)
    {
        controller.onHeadphonesDisconnected(result, std::move(unit));
    }
    void onTransmitterConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> unit)
    {
        controller.onTransmitterConnectResult(result, std::move(unit));
    }
    void onTransmitterDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice> unit)
    {
        controller.onTransmitterDisconnected(result, std::move(unit));
    }
    void updateDevicesMenu();
    void disconnectTransmitter();
    void selectHeadphones(const std::string& key);
    void forgetHeadphones();
    void setTransmitterControlsEnabled(bool enabled);
    void resetHeadphonesView();
    void resetTransmitterView();
    void setHeadphonesFirmwareText(const juce::String& version);
    void setTransmitterFirmwareText(const juce::String& version);
    void setUpdateRequired(int deviceType, bool required, bool refreshSplash);
    void applyWirelessProfile();
    // Shows the other of the wireless-profile box's two items, without notification.
    void selectOtherWirelessProfile();
    void clearStatusSnapshot() { controller.clearStatus(); }

    // Device parameters into the view (defined with the parameter handling).
    bool onDeviceParameterChanged(int paramId, const ParamValue& value);
    void guardGainEcho(const std::string& parameterName);
    void refreshConnectionsOverview(bool resetAll, bool clearTransmitterLinks, bool updateHeadphonesMode,
                                    int headphonesMode, bool updateTransmitter, int transmitterMode);
    // Profile and band sends to the headphones (defined with the control events).
    void sendProfile(int slot);
    void sendProfileBand(int slot, int band);

    // The units in use, each locked for one use; null when there is none. Any thread.
    std::shared_ptr<KalvostarDevice> lockHeadphones() const { return controller.lockHeadphones(); }
    std::shared_ptr<KalvostarDevice> lockTransmitter() const { return controller.lockTransmitter(); }

    // For the window, the application object and tests.
    CommunicationMiddleware& getHeadphonesMiddleware() { return headphonesMiddleware; }
    CommunicationMiddleware& getTransmitterMiddleware() { return transmitterMiddleware; }
    KalvostarDeviceManager& getDeviceManager() { return deviceManager; }
    TopBarComponent& getTopBar() { return topBar; }
    MetersComponent& getMeters() { return meters; }
    SettingsMainArea& getSettingsPage() { return settingsPage; }
    ConnectOverlay* getConnectOverlay() { return connectOverlay.get(); }
    ForceUpdateSplash* getFirmwareSplash() { return firmwareSplash.get(); }
    ForceNewUWBLinkDlg* getLinkDialog() { return linkDialog.get(); }
    FactoryResetDlg* getFactoryResetDialog() { return factoryResetDialog.get(); }
    UpdatesChecker& getUpdatesChecker() { return updatesChecker; }
    NVComponentWithBackgroundClr& getEditorBackdrop() { return editorBackdrop; }
    SoundProfileEditDialog& getProfileEditor() { return profileEditor; }
    NVTooltipComponent& getTooltipWindow() { return tooltipWindow; }
    SelectableItemsContainer& getSectionMenu() { return sectionMenu; }
    SettingsViewPort& getSettingsViewport() { return settingsViewport; }
    juce::Component* getConnectionErrorMessage() const { return connectionErrorMessage.getComponent(); }
    const SoundProfile& getSoundProfile(int slot) const { return soundProfiles[size_t(slot)]; }
    bool isContentInitialised() const { return contentInitialised; }
    bool isAwake() const { return awake.load(); }
    bool isScannerResetRunning() const { return scannerResetRunning.load(); }
    DeviceStatusRecord getStatusSnapshot() const { return controller.getStatus(); }
    norvik::MainViewController& getController() { return controller; }

    // One direction of file transfer, handed from a unit's thread to the timer.
    struct TransferState
    {
        std::atomic<bool> started{false}, finished{false}, progressUpdated{false}, failed{false};
        std::atomic<float> progress{0.0f};
        std::atomic<float> rate{0.0f};
        juce::String fileName; // under transferLock
        std::atomic<int> deviceType{0};
    };

private:
    // The view's sides of the control-event and parameter tables.
    class ControlSink;
    class ParameterView;
    // What the controller asks of the view's parts, on the connect threads.
    class ControllerHost;

    // Control events that are no parameter write.
    void runCommand(main_view_events::ControlAction action, int tag, bool toggle);
    void manualUpdate(bool headphones);
    void openProfileEditor(int slot);
    void closeProfileEditor();
    void resetEditedProfile();
    void switchEditedBand(int band, bool on);

    // The steps of initializeContent.
    void placeFrameAndSettingsPage(int w, int h);
    void placeSectionMenuAndMeters();
    void placeEditorAndOverlay(int w, int h);
    void loadSoundProfilePresets();
    void placeUpdateSplashes();
    void buildSectionMenu(int itemWidth, int itemHeight);
    void trackSection(int top);
    void profileBandEdited(int band);
    bool firmwareSplashResult(int button);
    bool softwareSplashResult(int button);
    bool hasUnfinishedUpdate(KalvostarDevice& unit);
    void setHeadphonesUpdateFlag(bool required);
    void setTransmitterUpdateFlag(bool required);
    // A unit just attached: its controls start from the values its map holds.
    void showStartValues(CommunicationMiddleware& middleware);
    // A message that is shown at most once at a time: while `slot` still
    // refers to an open one, nothing new is opened.
    void showMessageOnce(juce::Component::SafePointer<juce::Component>& slot, const juce::String& title,
                         const juce::String& message);
    // The 20 ms work, in its fixed order.
    void timerTick();
    void timerDevicesMenu();
    void timerHeadphones();
    void timerTransmitter();
    void timerMeters();
    void timerTransfers();
    void timerUpdateResult();
    static juce::String versionText(KalvostarDevice& unit);

    // Members in construction order; they die in reverse.
    KalvostarLookAndFeel lookAndFeel;
    MRImagesContainer images;
    SettingsViewPort settingsViewport;
    SettingsMainArea settingsPage;
    SelectableItemsContainer sectionMenu;
    std::array<std::shared_ptr<LeftClickOnly<NVKickButton>>, profileSlotCount> sectionMenuItems;
    MetersComponent meters;
    TopBarComponent topBar;
    NVComponentWithBackgroundImg contentBackground;
    NVComponentWithBackgroundClr bottomBar;
    NVComponentWithBackgroundClr editorBackdrop;
    SoundProfileEditDialog profileEditor;
    DebugComponent servicePanel;
    std::unique_ptr<ConnectOverlay> connectOverlay;
    CommunicationMiddleware headphonesMiddleware{IKalvostarDevice::NVH, 200};
    CommunicationMiddleware transmitterMiddleware{IKalvostarDevice::NVTX, 50};
    NVTooltipComponent tooltipWindow;
    bool contentInitialised = false;
    int selectedProfileSlot = -1;
    std::array<SoundProfile, profileSlotCount> soundProfiles;
    // Made before the device manager, whose end may still report into the controller.
    AutoConnectManager autoConnect;
    std::unique_ptr<ControllerHost> controllerHost;
    // The units in use, their connect results and latest reports; closed first by the destructor.
    norvik::MainViewController controller;
    KalvostarDeviceManager deviceManager;
    juce::Component::SafePointer<juce::Component> connectionErrorMessage;
    juce::Component::SafePointer<juce::Component> transmittersMessage;
    juce::Component::SafePointer<juce::Component> wirelessProfileMessage;
    ConnectQueueManager connectQueue;
    // The device manager as the connect queue sees it.
    class DeviceManagerAccess;
    std::unique_ptr<DeviceManagerAccess> deviceManagerAccess;
    // The window deletes itself when its thread has ended.
    juce::WeakReference<ProgressBackgroundThread> downloadProgress;
    std::mutex transferLock;
    TransferState downloadState, uploadState;
    KVPersistanceSettingsHandler settings;
    UpdatesChecker updatesChecker;
    UpdatesChecker::eCheckResults pendingUpdateResult = UpdatesChecker::CheckFailed;
    norvik::kalvostar::SWUpdateDescription pendingUpdateDescription;
    std::mutex updateResultLock;
    std::atomic<bool> updateResultPending{false};
    // The units in use as the link-pairing and factory-reset dialogs reach them; they outlive the dialogs.
    MiddlewareDialogUnit headphonesDialogUnit{headphonesMiddleware, [this] { return lockHeadphones(); }};
    MiddlewareDialogUnit transmitterDialogUnit{transmitterMiddleware, [this] { return lockTransmitter(); }};
    std::unique_ptr<FactoryResetDlg> factoryResetDialog;
    std::unique_ptr<FWSWUpdateDlg> updateDialog;
    std::unique_ptr<ForceNewUWBLinkDlg> linkDialog;
    std::unique_ptr<ForceUpdateSplash> firmwareSplash, softwareSplash;
    std::atomic<bool> awake{false}, sleepCleanupRunning{false};
    std::unique_ptr<ScannerResetThread> scannerResetThread;
    std::atomic<bool> scannerResetRunning{false}, scannerResetFinished{false};
    int remoteMode = 0;
    bool linkConnected = false;
    // Headphones dropped while the connect queue was busy: the menu and the
    // overlay follow once it is done.
    bool notConnectedPending = false;
    // Made once on the message thread; copies of it are handed to other threads.
    juce::WeakReference<KalvostarMainView> selfReference;
    // The 20 ms work rides on the window's frames while shown (last: it goes first).
    NVFramePacer framePacer{*this, *this, [this] { timerTick(); }};

    JUCE_DECLARE_WEAK_REFERENCEABLE(KalvostarMainView)
};
