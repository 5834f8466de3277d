// Units found, lost, attached and dropped; their notifications.

#include "views/main/KalvostarMainView.h"

#include "versions/ParameterIds.h"

using norvik::kalvostar::IIRComputations::parseBandList;

namespace
{
const char* const defaultBandText = "[[100.00,0.00,1.00,8,1],[500.00,0.00,1.00,5,1],[1000.00,0.00,1.00,5,1],"
                                    "[4000.00,0.00,1.00,5,1],[10000.00,0.00,1.00,9,1]]";

} // namespace

//==============================================================================
std::shared_ptr<KalvostarMainView::KalvostarDevice> KalvostarMainView::lockHeadphones() const
{
    const std::lock_guard lock(unitsLock);
    return headphonesDevice.lock();
}

std::shared_ptr<KalvostarMainView::KalvostarDevice> KalvostarMainView::lockTransmitter() const
{
    const std::lock_guard lock(unitsLock);
    return transmitterDevice.lock();
}

void KalvostarMainView::storeHeadphones(std::shared_ptr<KalvostarDevice> unit)
{
    const std::lock_guard lock(unitsLock);
    headphonesDevice = unit;
}

void KalvostarMainView::storeTransmitter(std::shared_ptr<KalvostarDevice> unit)
{
    const std::lock_guard lock(unitsLock);
    transmitterDevice = unit;
}

KalvostarMainView::DeviceStatusRecord KalvostarMainView::getStatusSnapshot() const
{
    const std::lock_guard lock(statusLock);
    return statusSnapshot;
}

void KalvostarMainView::clearStatusSnapshot()
{
    DeviceStatusRecord empty;
    empty.inputLevelLeft = empty.inputLevelRight = empty.outputLevelLeft = empty.outputLevelRight = -100.0f;
    empty.extra4 = empty.extra5 = empty.outputMark = -100.0f;
    empty.outputFlagLeft = empty.outputFlagRight = -1;
    empty.extra9 = empty.extra10 = empty.extra11 = 0.0f;
    empty.inputFlagLeft = empty.inputFlagRight = -1;
    empty.extra14 = 0.0f;
    const std::lock_guard lock(statusLock);
    statusSnapshot = empty;
}

bool KalvostarMainView::hasUnfinishedUpdate(KalvostarDevice& unit)
{
    return !updateDialog->checkUpdateFinished(unit.getDeviceInfo());
}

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
void KalvostarMainView::onHeadphonesConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> weakUnit)
{
    const auto unit = weakUnit.lock();
    if (closing)
        return;
    if (norvik::MainViewController::isAttachable(result) && unit != nullptr)
    {
        const auto key = unit->getBleAddress();
        if (!deviceManager.hasDevice(key))
            return;
        storeHeadphones(unit);
        const bool unfinished = hasUnfinishedUpdate(*unit);
        const bool mismatch = !unfinished && norvik::MainViewController::hasApiMismatch(*unit);
        const bool suppress =
            norvik::MainViewController::holdsHeadphones(unfinished, mismatch, fwUpdateCheckEnabled.load(), result);
        controller.attachHeadphones(unit, suppress, this);
        setHeadphonesUpdateFlag(suppress);
        lastHeadphonesConnectResult = result;
        autoConnect.reportConnectResult(true, key);
        if (windowHidden || suppress)
            headphonesMiddleware.setMeters(false);
        headphonesStateChanged = true;
        devicesMenuDirty = true;
        if (servicePanel.isGapLogOn())
            headphonesMiddleware.setParameter(norvik::asInt(norvik::ParameterId::gapDebug), std::string("2"));
        return;
    }
    autoConnect.reportConnectResult(false, unit != nullptr ? unit->getBleAddress() : std::string());
    lastHeadphonesConnectResult = result;
    headphonesStateChanged = true;
}

void KalvostarMainView::onHeadphonesDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice>)
{
    if (result != ReturnValue::Ok)
        return;
    const auto unit = lockHeadphones();
    controller.releaseHeadphones(unit);
    autoConnect.reportDeviceLost(unit != nullptr ? unit->getBleAddress() : std::string());
    storeHeadphones(nullptr);
    setHeadphonesUpdateFlag(false);
    lastHeadphonesConnectResult = ReturnValue::Ok;
    headphonesStateChanged = true;
}

void KalvostarMainView::onTransmitterConnectResult(ReturnValue result, std::weak_ptr<KalvostarDevice> weakUnit)
{
    const auto unit = weakUnit.lock();
    transmitterConnecting = false;
    if (result != ReturnValue::Ok || unit == nullptr || closing)
        return;
    storeTransmitter(unit);
    const bool held = hasUnfinishedUpdate(*unit);
    controller.attachTransmitter(unit, held, this);
    setTransmitterUpdateFlag(held);
    transmitterStateChanged = true;
    devicesMenuDirty = true;
}

void KalvostarMainView::onTransmitterDisconnected(ReturnValue result, std::weak_ptr<KalvostarDevice>)
{
    if (result != ReturnValue::Ok)
        return;
    const auto unit = lockTransmitter();
    controller.releaseTransmitter(unit);
    storeTransmitter(nullptr);
    setTransmitterUpdateFlag(false);
    transmitterStateChanged = true;
    clearStatusSnapshot();
}

KalvostarMainView::KalvostarDevice::Callback
KalvostarMainView::guarded(void (KalvostarMainView::*handler)(ReturnValue, std::weak_ptr<KalvostarDevice>))
{
    return [guard = callbackGuard, handler](ReturnValue result, std::weak_ptr<KalvostarDevice> unit)
    {
        const std::lock_guard lock(guard->mutex);
        if (guard->view != nullptr)
            (guard->view->*handler)(result, std::move(unit));
    };
}

//==============================================================================
void KalvostarMainView::updateDevicesMenu()
{
    auto& menu = topBar.getDevicesMenu();
    menu.updateDevices(deviceManager);
    const auto transmitters = menu.getTransmitters();
    if (transmitters.size() == 1 && lockTransmitter() == nullptr)
    {
        // One connect at a time: a rebuild before its result must not start a second.
        if (auto unit = transmitters.front().lock(); unit != nullptr && !transmitterConnecting.exchange(true))
            unit->connectAsync(guarded(&KalvostarMainView::onTransmitterConnectResult));
    }
    else if (transmitters.size() >= 2 && !windowHidden)
    {
        showMessageOnce(transmittersMessage, "More transmitters connected",
                        "Please connect only one NV TX device to the computer!");
    }
}

void KalvostarMainView::disconnectTransmitter()
{
    if (auto unit = lockTransmitter())
        unit->disconnectAsync(guarded(&KalvostarMainView::onTransmitterDisconnected));
}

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
        connectOverlay->setNotConnectedChosen(false);
        autoConnect.hold();
        clearStatusSnapshot();
        headphonesMiddleware.stopDeviceThread();
        if (current != nullptr)
            connectQueue.enqueueDisconnect(current->getBleAddress());
        connectQueue.enqueueConnect(key);
    }
    juce::MouseCursor::hideWaitCursor();
}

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

void KalvostarMainView::resetHeadphonesView()
{
    clearStatusSnapshot();
    setHeadphonesFirmwareText({});
    refreshConnectionsOverview(true, false, false, 0, false, 1);
    topBar.setBatteryVisible(false);
    topBar.setSignalVisible(false);
    settingsPage.headphonesDisconnected();
    meters.reset();
    for (int slot = 3; slot <= 5; ++slot)
        applySoundProfile(slot, parseBandList(defaultBandText), true);
}

void KalvostarMainView::resetTransmitterView()
{
    setTransmitterFirmwareText({});
    refreshConnectionsOverview(false, true, false, 0, false, 1);
    setTransmitterControlsEnabled(false);
    settingsPage.transmitterDisconnected();
}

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
    if (headphonesMiddleware.isDeviceConnected() && transmitterMiddleware.isDeviceConnectedViaUSB())
    {
        headphonesMiddleware.setUwbRegion(regionValue, entry);
        transmitterMiddleware.setUwbRegion(regionValue, entry);
        settingsPage.setUwbConfigEntry(entry, true);
        settingsPage.setUwbRegionValue(regionValue);
        return;
    }
    selectOtherWirelessProfile();
    showMessageOnce(wirelessProfileMessage, "Velvetair wireless profile",
                    "Please connect the transmitter to the computer via USB...");
}

void KalvostarMainView::selectOtherWirelessProfile()
{
    auto& box = settingsPage.wirelessProfileBox;
    if (box.getNumItems() == 2)
        box.setSelectedItemIndex(1 - juce::jmax(box.getSelectedItemIndex(), 0), juce::dontSendNotification);
}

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
    if (closing)
        return;
    devicesMenuDirty = true;
    autoConnect.rescanAndArm();
}

void KalvostarMainView::deviceLost(std::shared_ptr<KalvostarDevice> unit)
{
    if (closing)
        return;
    if (unit != nullptr)
    {
        const auto key = unit->getBleAddress();
        if (const auto headphones = lockHeadphones(); headphones != nullptr && headphones->getBleAddress() == key)
            onHeadphonesDisconnected(ReturnValue::Ok, unit);
        if (const auto transmitter = lockTransmitter(); transmitter != nullptr && transmitter->getBleAddress() == key)
            onTransmitterDisconnected(ReturnValue::Ok, unit);
    }
    devicesMenuDirty = true;
    autoConnect.requestRescan();
}

void KalvostarMainView::deviceFound(std::shared_ptr<KalvostarDevice> unit)
{
    if (closing)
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
    devicesMenuDirty = true;
}

void KalvostarMainView::hotplugEvent() {}

//==============================================================================
void KalvostarMainView::statusReceived(IKalvostarDevice*, const DeviceStatusRecord& status)
{
    const std::lock_guard lock(statusLock);
    statusSnapshot = status;
}

void KalvostarMainView::batteryStatusReceived(IKalvostarDevice*, int level, bool flag1, bool flag2, bool flag3)
{
    batteryState.level = level;
    batteryState.flag1 = flag1;
    batteryState.flag2 = flag2;
    batteryState.flag3 = flag3;
    batteryState.pending.store(true, std::memory_order_release);
}

void KalvostarMainView::uwbRssiReceived(IKalvostarDevice*, int value) { uwbRssi = value; }

void KalvostarMainView::deviceEventReceived(IKalvostarDevice*, const int event[2])
{
    // The overlay takes it on any thread and shows it from the message thread:
    // a unit's thread never waits for the message thread.
    if (!closing)
        settingsPage.getAssignmentsArea().showButtonPress(event);
}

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
            const std::lock_guard lock(transferLock);
            state.fileName = juce::String(name);
        }
        state.failed = false;
        state.progress = 0.0f;
        state.progressUpdated = false;
        state.deviceType = deviceType;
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
