// Units found, lost, attached and dropped; their notifications.

#include "views/main/KalvostarMainView.h"

using norvik::MainViewController;
using norvik::kalvostar::IIRComputations::defaultSoundProfileText;
using norvik::kalvostar::IIRComputations::parseBandList;

//==============================================================================
bool KalvostarMainView::hasUnfinishedUpdate(KalvostarDevice& unit)
{
    // The dialog answers whether the update is finished, so the result is turned round: true here
    // means that this unit still has one to complete.
    return !updateDialog->checkUpdateFinished(unit.getDeviceInfo());
}

// The checker and the splash each keep their own flag, and both must change together or they would
// disagree about the unit. The splash is not redrawn here; setUpdateRequired does that when asked.
void KalvostarMainView::setHeadphonesUpdateFlag(bool required)
{
    updatesChecker.setHeadphonesUpdateRequired(required);
    firmwareSplash->headphonesUpdateRequired = required;
}

void KalvostarMainView::setTransmitterUpdateFlag(bool required)
{
    updatesChecker.setTransmitterUpdateRequired(required);
    firmwareSplash->transmitterUpdateRequired = required;
}

//==============================================================================
void KalvostarMainView::updateDevicesMenu()
{
    auto& menu = topBar.getDevicesMenu();
    menu.updateDevices(deviceManager);
    const auto transmitters = menu.getTransmitters();
    // Connects without asking when there is exactly one transmitter and none is in use. With two
    // or more, none is picked and the user is asked to unplug, unless the window is hidden.
    if (transmitters.size() == 1 && lockTransmitter() == nullptr)
    {
        // One connect at a time: a rebuild before its result must not start a second.
        if (auto unit = transmitters.front().lock(); unit != nullptr && controller.beginTransmitterConnect())
            unit->connectAsync(controller.guarded(&MainViewController::onTransmitterConnectResult));
    }
    else if (transmitters.size() >= 2 && !controller.isWindowHidden())
    {
        showMessageOnce(transmittersMessage, "More transmitters connected",
                        "Please connect only one NV TX device to the computer!");
    }
}

// The result arrives later in onTransmitterDisconnected, through the controller's guarded
// callback. With no transmitter in use nothing is sent.
void KalvostarMainView::disconnectTransmitter()
{
    if (auto unit = lockTransmitter())
        unit->disconnectAsync(controller.guarded(&MainViewController::onTransmitterDisconnected));
}

// An empty key drops the current headphones, a known key switches to that unit, and a key the
// device manager cannot find leaves everything as it is. In the first two cases the snapshot is
// cleared and the device thread stopped before the queue gets its work, so the old unit's polling
// does not run on into the change.
void KalvostarMainView::selectHeadphones(const std::string& key)
{
    juce::MouseCursor::showWaitCursor();
    const auto current = lockHeadphones();
    if (key.empty())
    {
        if (current != nullptr)
        {
            clearStatusSnapshot();
            headphonesMiddleware.stopDeviceThread();
            connectQueue.enqueueDisconnect(current->getBleAddress());
            // The dropped unit is not connected again by itself: the overlay says so.
            connectOverlay->setNotConnectedChosen(true);
        }
    }
    else if (const auto chosen = deviceManager.findDevice(key))
    {
        // The user has chosen a unit, so the "not connected" state is taken back, and automatic
        // connecting is held while the queue does its work.
        connectOverlay->setNotConnectedChosen(false);
        autoConnect.hold();
        clearStatusSnapshot();
        headphonesMiddleware.stopDeviceThread();
        // The old unit's disconnect is queued ahead of the new unit's connect. Choosing the unit
        // already in use therefore queues both for the same address, which amounts to a reconnect.
        if (current != nullptr)
            connectQueue.enqueueDisconnect(current->getBleAddress());
        connectQueue.enqueueConnect(key);
    }
    juce::MouseCursor::hideWaitCursor();
}

// Automatic connecting is stopped before the unit is removed, so that it cannot pick the same unit
// again halfway, and is restarted at the end even when there was nothing to forget. The disconnect
// handler is called directly, with a null unit if none was in use. deviceLost with null skips its
// address comparison and just marks the menu and asks for a rescan.
void KalvostarMainView::forgetHeadphones()
{
    const auto unit = lockHeadphones();
    if (unit != nullptr)
    {
        autoConnect.stop();
        deviceManager.forgetDevice(unit);
    }
    onHeadphonesDisconnected(ReturnValue::Ok, unit);
    deviceLost(nullptr);
    autoConnect.restart();
}

void KalvostarMainView::setTransmitterControlsEnabled(bool enabled)
{
    settingsPage.setTransmitterSectionEnabled(enabled);
}

// Clears what the headphones had filled in, so that no value of a dropped unit stays on screen. In
// the overview call the two mode flags are false, so the 0 and the 1 beside them are ignored.
void KalvostarMainView::resetHeadphonesView()
{
    clearStatusSnapshot();
    setHeadphonesFirmwareText({});
    refreshConnectionsOverview(true, false, false, 0, false, 1);
    topBar.setBatteryVisible(false);
    topBar.setSignalVisible(false);
    settingsPage.headphonesDisconnected();
    meters.reset();
    // Slots 3, 4 and 5 go back to the default band list, so the next unit does not start with the
    // curves of the last one.
    for (int slot = 3; slot <= 5; ++slot)
        applySoundProfile(slot, parseBandList(defaultSoundProfileText), true);
}

void KalvostarMainView::resetTransmitterView()
{
    setTransmitterFirmwareText({});
    refreshConnectionsOverview(false, true, false, 0, false, 1);
    setTransmitterControlsEnabled(false);
    settingsPage.transmitterDisconnected();
}

// An empty version clears the label instead of leaving a bare prefix; "1.2" would show as "FW:
// 1.2". The checker gets the same text, so it loses the version together with the label.
void KalvostarMainView::setHeadphonesFirmwareText(const juce::String& version)
{
    updatesChecker.setHeadphonesFWVersion(version);
    settingsPage.headphonesVersionLabel.setText(version.isEmpty() ? juce::String() : "FW: " + version,
                                                juce::dontSendNotification);
}

void KalvostarMainView::setTransmitterFirmwareText(const juce::String& version)
{
    updatesChecker.setTransmitterFWVersion(version);
    settingsPage.transmitterVersionLabel.setText(version.isEmpty() ? juce::String() : "FW: " + version,
                                                 juce::dontSendNotification);
}

// Requiring an update also stops that unit's device thread. Passing false just clears the flag:
// nothing here starts the thread again. With refreshSplash false the flags change but the splash
// is not brought up to date by this call.
void KalvostarMainView::setUpdateRequired(int deviceType, bool required, bool refreshSplash)
{
    if (deviceType == IKalvostarDevice::NVH)
    {
        setHeadphonesUpdateFlag(required);
        if (required)
            headphonesMiddleware.stopDeviceThread();
    }
    else if (deviceType == IKalvostarDevice::NVTX)
    {
        setTransmitterUpdateFlag(required);
        if (required)
            transmitterMiddleware.stopDeviceThread();
    }
    if (refreshSplash)
        firmwareSplash->updateVisibility();
}

// Turns the unit's region, the multi-unit switch and the chosen text into a region value and an
// entry, then gives the same pair to both units. The text matters for regions 2 and 4 alone: there
// the default text with the switch off gives 19 and 37, another text with the switch on gives 17
// and 30. Region 3 gives 7 and 24 with the switch on, 6 and 18 with it off. An unlisted region
// changes nothing.
void KalvostarMainView::applyWirelessProfile()
{
    const auto unit = lockHeadphones();
    if (unit == nullptr)
        return;
    const int region = unit->getRegion();
    const bool multi = settingsPage.multiUnitSwitch.getToggleState();
    const auto text = settingsPage.wirelessProfileBox.getText();
    int regionValue = 0;
    int entry = 0;
    switch (region)
    {
    case 0:
    case 1:
    case 5:
        regionValue = 17;
        entry = multi ? 30 : 37;
        break;
    case 2:
    case 4:
        regionValue = text == "Default (best for most setups)" ? 19 : 17;
        entry = multi ? 30 : 37;
        break;
    case 3:
        regionValue = multi ? 7 : 6;
        entry = multi ? 24 : 18;
        break;
    default:
        return;
    }
    // Both units must be reachable before either is written, so that one is not changed without
    // the other. The headphones may be connected in any way, the transmitter has to be on USB.
    if (headphonesMiddleware.isDeviceConnected() && transmitterMiddleware.isDeviceConnectedViaUSB())
    {
        headphonesMiddleware.setUwbRegion(regionValue, entry);
        transmitterMiddleware.setUwbRegion(regionValue, entry);
        settingsPage.setUwbConfigEntry(entry, true);
        settingsPage.setUwbRegionValue(regionValue);
        return;
    }
    // Nothing was written, so the box is moved off the choice that could not be applied.
    selectOtherWirelessProfile();
    showMessageOnce(wirelessProfileMessage, "Velvetair wireless profile",
                    "Please connect the transmitter to the computer via USB...");
}

// With two items, 1 minus the index swaps them: 0 becomes 1 and 1 becomes 0. No selection reads as
// -1, is raised to 0 and ends at 1. The change is silent, otherwise it would come back as a new
// choice and start applyWirelessProfile again.
void KalvostarMainView::selectOtherWirelessProfile()
{
    auto& box = settingsPage.wirelessProfileBox;
    if (box.getNumItems() == 2)
        box.setSelectedItemIndex(1 - juce::jmax(box.getSelectedItemIndex(), 0), juce::dontSendNotification);
}

// Each kind of message has its own slot. A SafePointer turns null when its dialog is deleted, so
// the same message can appear again after it was closed but not twice at once.
void KalvostarMainView::showMessageOnce(juce::Component::SafePointer<juce::Component>& slot, const juce::String& title,
                                        const juce::String& message)
{
    // Not over another dialog: the callers ask again at their next occasion.
    if (slot != nullptr || KVDlgBase::isAnyDialogUp())
        return;
    slot = NVSmallModalDialog::showMessage(images, title, message, 1, nullptr);
}

//==============================================================================
void KalvostarMainView::deviceUpdated(std::shared_ptr<KalvostarDevice>)
{
    if (controller.isClosing())
        return;
    controller.markDevicesMenuDirty();
    autoConnect.rescanAndArm();
}

// Matches by address, not by pointer, so another object for the same unit still counts. The
// disconnect handlers run first; the menu and the rescan follow even for a unit that was not in
// use, or for null.
void KalvostarMainView::deviceLost(std::shared_ptr<KalvostarDevice> unit)
{
    if (controller.isClosing())
        return;
    if (unit != nullptr)
    {
        const auto key = unit->getBleAddress();
        if (const auto headphones = lockHeadphones(); headphones != nullptr && headphones->getBleAddress() == key)
            onHeadphonesDisconnected(ReturnValue::Ok, unit);
        if (const auto transmitter = lockTransmitter(); transmitter != nullptr && transmitter->getBleAddress() == key)
            onTransmitterDisconnected(ReturnValue::Ok, unit);
    }
    controller.markDevicesMenuDirty();
    autoConnect.requestRescan();
}

// A unit in use that turns up again while it is not running over USB is disconnected and connected
// anew, which lets it take up a transport that has just become available. Running over USB needs
// both the active transport and the matching bit in transportKind; if either is missing, the
// reconnect is queued.
void KalvostarMainView::deviceFound(std::shared_ptr<KalvostarDevice> unit)
{
    if (controller.isClosing())
        return;
    const auto headphones = lockHeadphones();
    if (headphones != nullptr && unit != nullptr && unit->getBleAddress() == headphones->getBleAddress())
    {
        const bool runningOverUsb = headphones->getActiveTransport() == IKalvostarDevice::usbTransport &&
                                    (headphones->transportKind & IKalvostarDevice::usbTransport) != 0;
        if (!runningOverUsb)
        {
            const auto key = unit->getBleAddress();
            connectQueue.enqueueDisconnect(key);
            connectQueue.enqueueConnect(key);
        }
    }
    controller.markDevicesMenuDirty();
}

void KalvostarMainView::hotplugEvent() {}

//==============================================================================
void KalvostarMainView::statusReceived(IKalvostarDevice*, const DeviceStatusRecord& status)
{
    // Like the battery and signal reports below, a status is handed to the controller and no
    // control is touched here, since the call may come from a unit's thread.
    controller.storeStatus(status);
}

void KalvostarMainView::batteryStatusReceived(IKalvostarDevice*, int level, bool flag1, bool flag2, bool flag3)
{
    controller.storeBattery({level, flag1, flag2, flag3});
}

void KalvostarMainView::uwbRssiReceived(IKalvostarDevice*, int value) { controller.storeUwbRssi(value); }

void KalvostarMainView::deviceEventReceived(IKalvostarDevice*, const int event[2])
{
    // The overlay takes it on any thread and shows it from the message thread:
    // a unit's thread never waits for the message thread.
    if (!controller.isClosing())
        settingsPage.getAssignmentsArea().showButtonPress(event);
}

// The sender is recognised by comparing base-class pointers with the units in use. The value goes
// into the local map, not back to the unit, and a key without an id (negative) is not stored. The
// gain check is posted because it works on controls, which belong to the message thread; the key
// is copied, and the view is looked up again in case it has gone by then.
void KalvostarMainView::parameterChanged(IKalvostarDevice* device, const std::string& key, const std::string& value)
{
    // Into the map of the unit that sent it; a sender that is not in use is dropped.
    const auto headphones = lockHeadphones();
    const bool fromHeadphones = headphones != nullptr && static_cast<IKalvostarDevice*>(headphones.get()) == device;
    std::shared_ptr<KalvostarDevice> transmitter;
    if (!fromHeadphones)
        transmitter = lockTransmitter();
    const bool fromTransmitter = transmitter != nullptr && static_cast<IKalvostarDevice*>(transmitter.get()) == device;
    if (!fromHeadphones && !fromTransmitter)
        return;
    auto& middleware = fromHeadphones ? headphonesMiddleware : transmitterMiddleware;
    // Held for the call, so a unit change on another thread cannot free the map meanwhile.
    const auto params = middleware.getSharedParams();
    if (params == nullptr)
        return;
    const int id = middleware.getParamId(key);
    if (id >= 0)
        middleware.setLocalParameter(id, value);
    if (fromHeadphones)
        juce::MessageManager::callAsync(
            [self = selfReference, key]
            {
                if (auto* view = self.get())
                    view->guardGainEcho(key);
            });
}

// Runs on the transfer's side and leaves notes for a reader instead of touching the dialog.
// Downloads and uploads have separate states, and the split relies on the download events having
// values of 2 or less.
void KalvostarMainView::transferProgress(int event, int deviceType, bool ok, const std::string& name, uint32_t,
                                         float progress, float rate)
{
    auto& state = event <= 2 ? downloadState : uploadState;
    switch (event)
    {
    case DownloadStarted:
    case UploadStarted:
    {
        {
            // The name is a string and cannot be replaced in one step, so it is written under the
            // lock. The inner block releases it before the remaining fields are set.
            const std::lock_guard lock(transferLock);
            state.fileName = juce::String(name);
        }
        state.failed = false;
        state.progress = 0.0f;
        state.progressUpdated = false;
        state.deviceType = deviceType;
        // Stored last, with release order: a thread that sees the flag through an acquire load
        // also sees the fields written above it. The progress and finished flags follow the same
        // rule.
        state.started.store(true, std::memory_order_release);
        break;
    }
    case DownloadData:
    case UploadProgress:
        state.progress = progress;
        state.failed = !ok;
        state.deviceType = deviceType;
        state.progressUpdated.store(true, std::memory_order_release);
        break;
    case DownloadFinished:
    case UploadFinished:
        state.failed = !ok;
        state.rate = rate;
        state.deviceType = deviceType;
        state.finished.store(true, std::memory_order_release);
        break;
    default:
        break;
    }
}

void KalvostarMainView::gapLogReceived(IKalvostarDevice*, const std::string& text)
{
    // The length is passed along, so the conversion does not depend on a terminating zero.
    servicePanel.writeGapLog(juce::String::fromUTF8(text.data(), int(text.size())));
}

void KalvostarMainView::gapFileUploadFinished(IKalvostarDevice*)
{
    // Posted: the dialog's page change runs on the message thread, and the
    // unit's thread does not wait for it.
    juce::MessageManager::callAsync(
        [self = selfReference]
        {
            if (auto* view = self.get())
                view->updateDialog->handleFWUpdateError();
        });
}
