// The 20 ms timer: what other threads stored and flagged reaches the window here.

#include "views/main/KalvostarMainView.h"

// Each part passes through a signed 16-bit number, which selects a numeric String constructor, so
// 1, 2 and 3 give "1.2.3". A part must lie between -32768 and 32767 to be shown unchanged.
juce::String KalvostarMainView::versionText(KalvostarDevice& unit)
{
    const auto version = unit.getVersion();
    return juce::String(int16_t(version.apiMajor)) + "." + juce::String(int16_t(version.apiMinor)) + "." +
           juce::String(int16_t(version.apiPatch));
}

void KalvostarMainView::timerCallback() { framePacer.timerFired(); }

void KalvostarMainView::timerTick()
{
    // This work runs at the middlewares' hand-over period, shown or hidden:
    // it hands their values over too, so that their own timers stay quiet.
    headphonesMiddleware.handOverFromOwnerTimer();
    transmitterMiddleware.handOverFromOwnerTimer();
    // The two hand-overs above run even before the content exists; the steps below work on the
    // window's controls and have to wait for it.
    if (!contentInitialised)
        return;

    timerDevicesMenu();
    topBar.setSpinnerVisible(connectQueue.isBusy() || scannerResetRunning.load());
    topBar.showHeadphonesCommError(headphonesMiddleware.getLastTickResult());
    topBar.showTransmitterCommError(transmitterMiddleware.getLastTickResult());
    finishScannerReset();
    timerHeadphones();
    timerTransmitter();
    autoConnect.process();
    timerMeters();
    timerTransfers();
    timerUpdateResult();
}

void KalvostarMainView::timerDevicesMenu()
{
    if (!controller.takeDevicesMenuDirty())
        return;
    updateDevicesMenu();
    topBar.pulseAlertDot();
    if (const auto unit = lockHeadphones())
        settingsPage.headphonesConnected(unit);
}

void KalvostarMainView::timerHeadphones()
{
    if (!controller.takeHeadphonesChange())
    {
        // A drop seen while the queue was busy: "not connected" once the queue is done,
        // unless it attached a unit meanwhile.
        if (notConnectedPending && !connectQueue.isBusy())
        {
            // Cleared before the unit is looked up, so one postponed drop is settled once, whether
            // or not a unit was attached meanwhile.
            notConnectedPending = false;
            if (lockHeadphones() == nullptr)
            {
                // Sent without a notification, so that emptying the selection is not taken for the
                // user choosing a device.
                topBar.getDevicesMenu().selectDevice({}, juce::dontSendNotification);
                updateConnectOverlay(true);
            }
        }
        return;
    }
    if (const auto unit = lockHeadphones())
    {
        notConnectedPending = false;
        setHeadphonesFirmwareText(versionText(*unit));
        settingsPage.headphonesConnected(unit);
        topBar.setBatteryVisible(true);
        updateConnectOverlay(false);
        updatesChecker.checkForUpdates(false);
        meters.getOutputMeter().clearFlags();
        showStartValues(headphonesMiddleware);
    }
    else
    {
        if (updateDialog->isUpdatingHeadphones())
            updateDialog->headphonesDisconnected();
        // With the queue still busy, the menu selection and the overlay stay as they are, and a
        // later tick without a change settles them. The rest of the view is reset at once in
        // either case.
        notConnectedPending = connectQueue.isBusy();
        if (!notConnectedPending)
        {
            topBar.getDevicesMenu().selectDevice({}, juce::dontSendNotification);
            updateConnectOverlay(true);
        }
        resetHeadphonesView();
    }
    // Reached only on a tick with a change, attach or drop, so later ticks do not ask for the
    // message again while the last connect result stays the same.
    if (!controller.isWindowHidden() &&
        controller.getLastHeadphonesConnectResult() == ReturnValue::InitialStateReadFailed)
        showMessageOnce(
            connectionErrorMessage, "Error while connecting to device",
            "Connection error detected. Some features may not be available.\n\nWe recommend restarting the device.");
    firmwareSplash->updateVisibility();
}

void KalvostarMainView::showStartValues(CommunicationMiddleware& middleware)
{
    // On the message thread, like a click: a value the user set meanwhile is
    // still pending and left out, or already in the map.
    for (const auto& [id, value] : norvik::MainViewController::startValues(middleware))
        onDeviceParameterChanged(id, value);
}

// Follows the same course as the headphones, but a drop takes effect at once: no overlay and no
// selection depend on it, so nothing is postponed until the connect queue is done.
void KalvostarMainView::timerTransmitter()
{
    if (!controller.takeTransmitterChange())
        return;
    if (const auto unit = lockTransmitter())
    {
        setTransmitterFirmwareText(versionText(*unit));
        settingsPage.transmitterConnected(unit);
        setTransmitterControlsEnabled(true);
        updatesChecker.checkForUpdates(false);
        showStartValues(transmitterMiddleware);
    }
    else
    {
        if (updateDialog->isUpdatingTransmitter())
            updateDialog->transmitterDisconnected();
        resetTransmitterView();
    }
    firmwareSplash->updateVisibility();
}

void KalvostarMainView::timerMeters()
{
    const auto status = getStatusSnapshot();
    // The input meter takes its flags as third and fourth argument, the output meter as fifth and
    // sixth; each passes zeros for the other pair. Both are fed from one snapshot.
    meters.getInputMeter().setLevels(status.inputLevelLeft, status.inputLevelRight, status.inputFlagLeft,
                                     status.inputFlagRight, 0, 0);
    meters.getOutputMeter().setLevels(status.outputLevelLeft, status.outputLevelRight, 0, 0, status.outputFlagLeft,
                                      status.outputFlagRight);
    meters.getOutputMeter().setRmsLevel(status.outputMark);
    updateDialog->updatePlaybackState(status.inputLevelLeft, status.inputLevelRight);

    // Without a new battery report the last level shown stays.
    if (const auto battery = controller.takeBattery())
        topBar.setBatteryLevel(battery->level, battery->flag1);
    topBar.setSignalStrength(controller.getUwbRssi(), lockTransmitter() != nullptr || linkConnected);
}

// Each flag is taken with an exchange, so it is acted on once and several reports between two
// ticks merge into one that shows the latest value. The order of started, progress, finished
// matters: a download that begins and ends between two ticks still gets its window, its progress
// and its result within a single tick.
void KalvostarMainView::timerTransfers()
{
    if (downloadState.started.exchange(false, std::memory_order_acquire))
    {
        juce::String name;
        {
            // The name is a string and not an atomic, so it is copied under the lock, which is
            // released again before the window is created.
            const std::lock_guard lock(transferLock);
            name = downloadState.fileName;
        }
        // An earlier window still open is ended first: one download at a time.
        delete downloadProgress.get();
        auto* progress =
            new ProgressBackgroundThread(this, "Downloading from headphones", "Downloading test file", name);
        downloadProgress = progress;
        progress->launchThread();
    }
    // The flag is cleared even when no window is open, so such progress is dropped and not saved
    // up for the next window.
    if (downloadState.progressUpdated.exchange(false, std::memory_order_acquire))
        if (auto* progress = downloadProgress.get())
        {
            progress->setProgress(downloadState.progress.load());
            if (downloadState.failed.load())
                progress->setFailed(true);
        }
    if (downloadState.finished.exchange(false, std::memory_order_acquire))
        if (auto* progress = downloadProgress.get())
        {
            // Read once, so that the mark on the window and the choice to finish it agree. Only a
            // successful download reports its rate.
            const bool failed = downloadState.failed.load();
            progress->setFailed(failed);
            if (!failed)
                progress->finish(downloadState.rate.load());
        }

    // An upload's start opens nothing here, so its flag is merely cleared.
    uploadState.started.exchange(false);
    if (uploadState.progressUpdated.exchange(false, std::memory_order_acquire))
        updateDialog->handleFWUpdateEvent(uploadState.progress.load(), UploadProgress, true);
    if (uploadState.finished.exchange(false, std::memory_order_acquire))
    {
        updateDialog->handleFWUpdateEvent(uploadState.progress.load(), UploadFinished, !uploadState.failed.load());
        // This does not depend on success: after a failed upload to the headphones, too, the unit
        // is forgotten and the automatic connection starts over. Uploads to another device type
        // leave the connection alone.
        if (uploadState.deviceType.load() == IKalvostarDevice::NVH)
        {
            forgetHeadphones();
            autoConnect.restart();
        }
    }
}

// The dialog takes over the description as the first operand of the last condition, so it is up to
// date even when a splash or another dialog keeps it from being shown.
void KalvostarMainView::timerUpdateResult()
{
    if (!updateResultPending.exchange(false, std::memory_order_acquire))
        return;
    UpdatesChecker::eCheckResults result;
    norvik::kalvostar::SWUpdateDescription description;
    {
        // Moving the description out leaves the stored one unspecified; the pending flag, already
        // cleared, keeps it from being read until a new result is flagged.
        const std::lock_guard lock(updateResultLock);
        result = pendingUpdateResult;
        description = std::move(pendingUpdateDescription);
    }
    if (updateDialog->hasRequiredUpdates() && controller.isFwUpdateCheckEnabled())
    {
        // The result is a set of bits, tested one by one without else, since one check can require
        // several updates.
        if (result & UpdatesChecker::HeadphonesFWUpdateRequired)
            setUpdateRequired(IKalvostarDevice::NVH, true, true);
        if (result & UpdatesChecker::TransmitterFWUpdateRequired)
            setUpdateRequired(IKalvostarDevice::NVTX, true, true);
        if (result & UpdatesChecker::SoftwareUpdateRequired)
            showSoftwareUpdateSplash();
    }
    // One dialog at a time: over another one, the result waits for the next check.
    if (updateDialog->updateFromCheckResult(description) && !firmwareSplash->isVisible() &&
        !softwareSplash->isVisible() && !KVDlgBase::isAnyDialogUp())
        KVDlgBase::showModalDialog(updateDialog.get(), false);
}
