/*
 * Runs a paged update dialog as a state machine: setState stores the page number, clears the
 * controls and builds the page, and later handlers read that number to tell which step is under
 * way. Next, Install and Retry clicks start downloads or uploads. The checker reports downloads
 * through progress and finished, and finished leads on to the installer prompt or to
 * startFWUpdate. Upload events then complete the run, move on from the headphones to the
 * transmitter, or wait under a one second timer until it is plugged in. Three flags, two for
 * uploads and one for the wait, outlive the window being hidden.
 */
#include "views/update/FWSWUpdateDlg.h"

#include "ui/KalvostarLookAndFeel.h"
#include "update/ProductNames.h"
#include "update/firmware/FirmwareFile.h"
#include "views/connection/CommunicationMiddleware.h"
#include "views/dialogs/NVSmallModalDialog.h"

namespace
{
const char* const firmwareUpdateTitle = "Firmware update";
const char* const headphonesText = "Heaphones";
const char* const transmitterText = "Transmitter";
const char* const notFirmwareText = "This is not a valid firmware update file!";

// True when the result shares at least one bit with the mask, so a result of 0, used where there
// is no checker, matches no flag.
bool hasBit(int result, int bit) { return (result & bit) != 0; }

// fillStatusTable compares this text with "0.0.0" to spot an unknown version, so a change of
// format here has to be carried over to that test.
juce::String versionText(const norvik::kalvostar::PackedVersion& version) { return formatVersionBytes(version, false); }
} // namespace

// The middleware and checker pointers are borrowed and must outlive the dialog; the destructor
// still calls the checker. No page is set here: page stays -1 until the first setState, and
// resized relies on that.
FWSWUpdateDlg::FWSWUpdateDlg(MRImagesContainer& imageStore, CommunicationMiddleware* headphones,
                             CommunicationMiddleware* transmitter, UpdatesChecker* updatesChecker,
                             FWUpdateProcessStore processStore)
    : KVDlgBase(imageStore), whatsNewButton(norvik::ControlTag::none, nullptr, 2),
      nextButton(norvik::ControlTag::none, nullptr, 2), doneButton(norvik::ControlTag::none, nullptr, 2),
      closeButton(norvik::ControlTag::none, nullptr, 2), installButton(norvik::ControlTag::none, nullptr, 2),
      retryButton(norvik::ControlTag::none, nullptr, 2), store(std::move(processStore)),
      headphonesMiddleware(headphones), transmitterMiddleware(transmitter), checker(updatesChecker)
{
    setTitleText("Firmware and software status");
    addButton(whatsNewButton, "What's new");
    addButton(nextButton, "Next");
    addButton(doneButton, "Done");
    addButton(closeButton, "Close");
    addButton(installButton, "Install");
    addButton(retryButton, "Retry");
    addProgressIndicator();

    for (auto& row : statusLabels)
    {
        // Column order is name, version, status, the same order getStatusLabel uses. It is not the
        // order on screen: resized puts the status at x 296 and the version at x 490.
        const int widths[] = {300, 60, 200};
        const juce::Justification justifications[] = {
            juce::Justification::centredLeft, juce::Justification::centredRight, juce::Justification::centredRight};
        for (int column = 0; column < 3; ++column)
        {
            auto& label = row[static_cast<size_t>(column)];
            label.setFont(mainFont(12));
            label.setJustificationType(justifications[column]);
            label.setSize(widths[column], 20);
            statusTable.addAndMakeVisible(label);
        }
    }
    statusLabels[0][0].setText(getHeadphonesDisplayName(), juce::dontSendNotification);
    statusLabels[1][0].setText(getTransmitterDisplayName(), juce::dontSendNotification);
    statusLabels[2][0].setText(getSoftwareDisplayName(), juce::dontSendNotification);
    // Added hidden, as is the second label, so that nothing shows before a page asks for it.
    addChildComponent(statusTable);

    secondLabel.setFont(mainFont(12));
    secondLabel.setJustificationType(juce::Justification::centred);
    addChildComponent(secondLabel);

    store.load();
    // Comes last because setSize calls resized at once, and resized lays out the labels and
    // buttons prepared above. With page still -1 it only computes positions and shows no page.
    setSize(608, 230);
}

// The dialog hands itself to the checker as download listener, so a running download is cancelled
// before the object goes. Clearing the in-progress state lets the checker's automatic checks use
// the Downloads folder again.
FWSWUpdateDlg::~FWSWUpdateDlg()
{
    stopTimer();
    if (checker != nullptr)
    {
        checker->cancelDownload();
        checker->setUpdateInProgress(false);
    }
}

//==============================================================================
void FWSWUpdateDlg::resized()
{
    KVDlgBase::resized();
    const int w = getWidth();
    const int y = getButtonRowY();
    // Half the close button's width stands for the other buttons too. With a width of 608 and a
    // 100 wide button, c is 50, so the centres fall at 208 and 400 and the inner edges, 258 and
    // 350, are twice the gap apart.
    const int c = closeButton.getWidth() / 2;
    constexpr int gap = 46;
    leftCentre = {w / 2 - c - gap, y};
    rightCentre = {w / 2 + c + gap, y};
    centreCentre = {w / 2, y};

    statusTable.setBounds(messageLabel.getBounds().translated(0, 27));
    for (size_t row = 0; row < 3; ++row)
    {
        // Rows start at 1, 26 and 51; the labels are 20 high, which leaves 5 pixels between rows.
        const int rowY = 1 + 25 * static_cast<int>(row);
        statusLabels[row][0].setTopLeftPosition(41, rowY);
        statusLabels[row][2].setTopLeftPosition(296, rowY);
        statusLabels[row][1].setTopLeftPosition(490, rowY);
    }
    if (auto* indicator = getProgressIndicator())
        indicator->setCentrePosition(w / 2, y - 48);
    const auto& message = messageLabel;
    secondLabel.setBounds(w / 2 - message.getWidth() / 2, y - 30, message.getWidth(), 50);
    // Buttons sit at the centres computed above, so the current page is built again to move them.
    // A page of -1 means none has been shown yet.
    if (page >= 0)
        setState(page);
}

void FWSWUpdateDlg::placeButton(juce::Button& button, juce::Point<int> centre)
{
    button.setCentrePosition(centre.x, centre.y);
    button.setVisible(true);
}

void FWSWUpdateDlg::updateProgressShown(bool shown, float value)
{
    // The indicator is fetched and tested on each use because it can be null; the progress value
    // is set either way.
    if (auto* indicator = getProgressIndicator())
        indicator->setVisible(shown);
    setProgress(value);
}

void FWSWUpdateDlg::setState(int newPage)
{
    // Stored before anything is drawn, because reportUpdateInProgress at the end judges by the new
    // page, and download and upload handlers go by it as well.
    page = newPage;
    hidePageControls();
    // Without a checker the result is 0, so no update flag is set.
    const int result = checker != nullptr ? static_cast<int>(checker->getLastResult()) : 0;

    switch (newPage)
    {
    case statusPage:
        showStatusPage(result);
        break;
    case checkingPage:
        setTitleText(firmwareUpdateTitle);
        setMessageText("Checking for updates...");
        updateProgressShown(true, 0.5f);
        placeCancelButton(centreCentre);
        break;
    case installPage:
    {
        const auto latest =
            checker != nullptr ? checker->getLatestDescription() : norvik::kalvostar::SWUpdateDescription{};
        setTitleText(getSoftwareDisplayName() + " update");
        setMessageText("Update the " + getSoftwareDisplayName() + " to version " + versionText(latest.softwareVersion) +
                       " ? ");
        placeCancelButton(leftCentre);
        placeButton(installButton, rightCentre);
        break;
    }
    case firmwareIntroPage:
        showFirmwareIntroPage(result);
        break;
    case headphonesUploadPage:
    case transmitterUploadPage:
        showUploadPage(newPage == headphonesUploadPage);
        break;
    case completePage:
        // deviceText has to be set before the page is entered, since the sentence is built here
        // once and is not refreshed when deviceText changes later.
        showOutcomePage(deviceText + " firmware update complete. The device will restart in a few seconds...");
        break;
    case failedPage:
        showOutcomePage(deviceText + " firmware update failed!");
        break;
    case stopAudioPage:
        setTitleText(firmwareUpdateTitle);
        setMessageText("Please stop any audio playback before starting the update.");
        placeCancelButton(leftCentre);
        placeButton(nextButton, rightCentre);
        break;
    case headphonesRetryPage:
    case transmitterRetryPage:
        setTitleText(firmwareUpdateTitle);
        setMessageText("Error occured in " + deviceText.toLowerCase() + " firmware update! Please retry.");
        updateProgressShown(false, 0.0f);
        // Retry takes the left place here and Cancel the right, the reverse of the pages with Next
        // or Install, where Cancel is on the left.
        placeButton(retryButton, leftCentre);
        placeCancelButton(rightCentre);
        break;
    case installerDownloadPage:
    case headphonesDownloadPage:
    case transmitterDownloadPage:
        showDownloadPage(newPage);
        break;
    default:
        break;
    }
    // Reported on each page change, so the checker's view follows the page without the callers of
    // setState having to think of it.
    reportUpdateInProgress();
    repaint();
}

// Undoes whatever the previous page left behind, so a page only has to switch on what it needs.
// Buttons also return to their usual places, because a page may have moved one, as the retry pages
// do with Cancel.
void FWSWUpdateDlg::hidePageControls()
{
    for (auto* b : {&whatsNewButton, &nextButton, &doneButton, &closeButton, &installButton, &retryButton})
        b->setVisible(false);
    doneButton.setCentrePosition(centreCentre.x, centreCentre.y);
    whatsNewButton.setCentrePosition(leftCentre.x, leftCentre.y);
    closeButton.setCentrePosition(leftCentre.x, leftCentre.y);
    retryButton.setCentrePosition(leftCentre.x, leftCentre.y);
    nextButton.setCentrePosition(rightCentre.x, rightCentre.y);
    installButton.setCentrePosition(rightCentre.x, rightCentre.y);
    if (auto* indicator = getProgressIndicator())
        indicator->setVisible(false);
    secondLabel.setVisible(false);
    // One button serves as both Close and Cancel; without this reset a status page reached from a
    // download page would still read "Cancel".
    closeButton.setTexts("Close");
    statusTable.setVisible(false);
    messageLabel.setVisible(true);
}

void FWSWUpdateDlg::placeCancelButton(juce::Point<int> centre)
{
    closeButton.setTexts("Cancel");
    placeButton(closeButton, centre);
}

// A failed check gives a message and Close. No updates gives the table and Close. Other results
// give the table with What's new and Next, the way into the update.
void FWSWUpdateDlg::showStatusPage(int result)
{
    setTitleText("Firmware and software status");
    if (result == UpdatesChecker::CheckFailed)
    {
        setMessageText("Could not reach the server to check for updates!");
    }
    else
    {
        if (result == UpdatesChecker::NoUpdates)
            setTitleText("No updates available");
        setMessageText({});
        // The table is laid over the message's area, shifted down by 27 pixels, so the two must
        // not be visible together. getMessageText returns an empty string while the label is
        // hidden.
        messageLabel.setVisible(false);
        fillStatusTable();
        statusTable.setVisible(true);
    }
    if (result == UpdatesChecker::CheckFailed || result == UpdatesChecker::NoUpdates)
    {
        placeButton(closeButton, centreCentre);
    }
    else
    {
        placeButton(whatsNewButton, leftCentre);
        placeButton(nextButton, rightCentre);
    }
}

void FWSWUpdateDlg::showFirmwareIntroPage(int result)
{
    setTitleText(firmwareUpdateTitle);
    const bool headphones = hasBit(result, UpdatesChecker::HeadphonesFWUpdateAvailable);
    const bool transmitter = hasBit(result, UpdatesChecker::TransmitterFWUpdateAvailable);
    // The three strings fill one sentence. With only the transmitter flag set it reads "Let's
    // update the transmitter firmware. Connect it", then on a new line "via USB to proceed...";
    // with both flags it names both units and says "them both".
    juce::String x, y = "it", z = "\nvia USB to proceed...";
    if (headphones && transmitter)
    {
        x = juce::String("headphones") + " and " + "transmitter";
        y = "them both";
        z = "\nvia USB to proceed or let's start by connecting the headphones first...";
    }
    else
    {
        x = headphones ? "headphones" : "transmitter";
    }
    setMessageText("Let's update the " + x + " firmware. Connect " + y + z);
    placeCancelButton(leftCentre);
    placeButton(nextButton, rightCentre);
}

// No button is placed here and hidePageControls has hidden them all, so an upload page offers no
// Cancel. The window can still be closed by other means, which dialogClosed deals with.
void FWSWUpdateDlg::showUploadPage(bool headphones)
{
    setTitleText(firmwareUpdateTitle);
    setMessageText(headphones ? "Updating headphones firmware..." : "Updating transmitter firmware...");
    secondLabel.setText("Please do not unplug the device or close the application\nuntil the update is complete",
                        juce::dontSendNotification);
    secondLabel.setVisible(true);
    updateProgressShown(true, 0.0f);
}

void FWSWUpdateDlg::showOutcomePage(const juce::String& text)
{
    setTitleText(firmwareUpdateTitle);
    setMessageText(text);
    // The indicator is hidden, but the value is still set to 1 so that no half-finished progress
    // stays behind.
    updateProgressShown(false, 1.0f);
    placeButton(doneButton, centreCentre);
}

void FWSWUpdateDlg::showDownloadPage(int downloadPage)
{
    setTitleText(firmwareUpdateTitle);
    setMessageText(downloadPage == installerDownloadPage ? juce::String("Downloading installer file...")
                   : downloadPage == headphonesDownloadPage
                       ? "Downloading " + getHeadphonesDisplayName() + " firmware file..."
                       : "Downloading " + getTransmitterDisplayName() + " firmware file...");
    updateProgressShown(true, 0.0f);
    placeCancelButton(centreCentre);
}

void FWSWUpdateDlg::fillStatusTable()
{
    const int result = static_cast<int>(checker->getLastResult());
    const auto running = checker->getRunningVersions();
    const auto latest = checker->getLatestDescription();
    struct Row
    {
        norvik::kalvostar::PackedVersion current;
        norvik::kalvostar::PackedVersion newest;
        int available;
        int required;
    };
    // The rows must keep the order of the names set in the constructor: headphones, transmitter,
    // software. Each pairs the running version with the newest one and with its own two flag bits.
    const Row rows[] = {
        {running.headphones, latest.k40Version, UpdatesChecker::HeadphonesFWUpdateAvailable,
         UpdatesChecker::HeadphonesFWUpdateRequired},
        {running.transmitter, latest.kusbVersion, UpdatesChecker::TransmitterFWUpdateAvailable,
         UpdatesChecker::TransmitterFWUpdateRequired},
        {running.software, latest.softwareVersion, UpdatesChecker::SoftwareUpdateAvailable,
         UpdatesChecker::SoftwareUpdateRequired},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& row = rows[i];
        juce::String current = versionText(row.current);
        // A version of all zeros means none is known, and the table shows a dash. Without an
        // available update the status becomes a dash too, instead of claiming "No update" for a
        // unit that was not seen.
        if (current == "0.0.0")
            current = "-";
        juce::String status;
        int colourId = 0x5000000;
        // The available bit is tested first, so a required bit counts only together with it. With
        // both set the row reads, for newest version 1.4.2, "Update 1.4.2 required"; with the
        // available bit alone it ends in "available".
        if (!hasBit(result, row.available))
        {
            status = current == "-" ? "-" : "No update";
        }
        else if (hasBit(result, row.required))
        {
            status = "Update " + versionText(row.newest) + " required";
            colourId = 0x5000004;
        }
        else
        {
            status = "Update " + versionText(row.newest) + " available";
            colourId = 0x5000002;
        }
        statusLabels[i][1].setText(current, juce::dontSendNotification);
        statusLabels[i][2].setText(status, juce::dontSendNotification);
        // The colour is looked up now and stored in the label, so a later change of look and feel
        // shows only after the table is filled again.
        statusLabels[i][2].setColour(juce::Label::textColourId, getLookAndFeel().findColour(colourId));
    }
}

// A hidden dialog counts as busy only through the three flags, a visible one through its page as
// well. On installPage, for example, it is busy while visible and, with no flag set, free once
// hidden.
void FWSWUpdateDlg::reportUpdateInProgress()
{
    if (checker == nullptr)
        return;
    // Pages that use or are about to use a downloaded file, and the wait for
    // the transmitter: an automatic check must not empty the Downloads folder.
    const bool inProgress = waitingForTransmitter || updatingHeadphones || updatingTransmitter ||
                            (isVisible() && page != statusPage && page != checkingPage && page != completePage &&
                             page != failedPage && page != -1);
    checker->setUpdateInProgress(inProgress);
}

//==============================================================================
void FWSWUpdateDlg::resetDialog()
{
    // Clears the manual mode, so a caller that wants a manual update must set these fields after
    // this call, as startManualFWUpdateFrom does.
    manualUpdate = false;
    manualFilePath = {};
    skipReadinessCheck = false;
    setState(checkingPage);
}

// The description passed in is not used; the pages read the result and the versions from the
// checker itself, which must therefore already hold the new result when this is called.
bool FWSWUpdateDlg::updateFromCheckResult(norvik::kalvostar::SWUpdateDescription)
{
    if (isVisible())
    {
        // Only pages before installPage are replaced, so a check result that arrives late cannot
        // pull the user out of an update already begun.
        if (page < 2)
            setState(statusPage);
        return false;
    }
    const int result = checker != nullptr ? static_cast<int>(checker->getLastResult()) : 0;
    // The result is a set of flags only above NoUpdates, so the outcome codes are excluded by
    // comparison before the bits are looked at. hasRequiredUpdates uses the same order.
    if (result > UpdatesChecker::NoUpdates &&
        (result & (UpdatesChecker::SoftwareUpdateAvailable | UpdatesChecker::HeadphonesFWUpdateAvailable |
                   UpdatesChecker::TransmitterFWUpdateAvailable)) != 0)
    {
        setState(statusPage);
        return true;
    }
    return false;
}

bool FWSWUpdateDlg::hasRequiredUpdates() const
{
    const int result = checker != nullptr ? static_cast<int>(checker->getLastResult()) : 0;
    return result > UpdatesChecker::NoUpdates &&
           (result & (UpdatesChecker::SoftwareUpdateRequired | UpdatesChecker::HeadphonesFWUpdateRequired |
                      UpdatesChecker::TransmitterFWUpdateRequired)) != 0;
}

bool FWSWUpdateDlg::updatePlaybackState(float levelA, float levelB)
{
    // The louder of the two levels decides, and exactly -60 still counts as silence: -80 with -42
    // means playing, -60 with -60 does not. The answer is kept for runFirmwareRoad and
    // startManualFWUpdateFrom, which stop at the audio page while it is true.
    audioPlaying = std::max(levelA, levelB) > -60.0f;
    return audioPlaying;
}

bool FWSWUpdateDlg::checkUpdateFinished(const norvik::kalvostar::DeviceInfoRecord& unit)
{
    return store.checkUpdateFinished(unit);
}

CommunicationMiddleware* FWSWUpdateDlg::middlewareFor(int type) const
{
    // Any type other than 2 selects the headphones. The result may be null, so callers test it.
    return type == 2 ? transmitterMiddleware : headphonesMiddleware;
}

void FWSWUpdateDlg::showMessage(const juce::String& title, const juce::String& text, int buttonMask,
                                std::function<bool(int, NVSmallModalDialog*)> callback)
{
    NVSmallModalDialog::showMessage(images, title, text, buttonMask, std::move(callback), {0, 0});
}

void FWSWUpdateDlg::showDeviceNotConnectedViaUSBDialog(bool headphones)
{
    showMessage(firmwareUpdateTitle,
                "Can't find " + juce::String(headphones ? "headphones" : "NVTX") +
                    " connected via USB.\n Please check the connection and try again.",
                1, [](int, NVSmallModalDialog*) { return false; });
}

//==============================================================================
void FWSWUpdateDlg::buttonClicked(juce::Button* button)
{
    if (button == &closeButton || button == &doneButton)
    {
        closeDialog();
        return;
    }
    if (button == &whatsNewButton)
    {
        if (checker != nullptr)
            checker->openHelpLink();
        return;
    }
    if (button == &installButton)
    {
        closeDialog();
        if (checker != nullptr)
            checker->runInstaller();
        return;
    }
    if (button == &retryButton)
    {
        // The retry page tells which unit failed: page 9 gives type 0, page 10 gives type 2.
        const int type = page == headphonesRetryPage ? 0 : 2;
        // The stored path has to be passed on, because startFWUpdate takes an empty path to mean
        // the downloaded file and would leave manual mode.
        if (manualUpdate)
            startFWUpdate(type, manualFilePath, skipReadinessCheck);
        else
            startFWUpdate(type, {}, false);
        return;
    }
    // From here on only Next is handled, and its steps all need the checker.
    if (button != &nextButton || checker == nullptr)
        return;

    const int result = static_cast<int>(checker->getLastResult());
    switch (page)
    {
    case statusPage:
        // Software goes first: when both software and firmware updates are flagged, Next starts
        // the installer download and the firmware is not touched in this step.
        if (hasBit(result, UpdatesChecker::SoftwareUpdateAvailable))
        {
            // The page is set before the download starts, because progress drops reports that
            // arrive on other pages and finished picks its next step by page.
            setState(installerDownloadPage);
            checker->startDownload(checker->getLatestDescription().softwareLink, checker->getInstallerFile(), this);
        }
        else if (hasBit(result, UpdatesChecker::HeadphonesFWUpdateAvailable) ||
                 hasBit(result, UpdatesChecker::TransmitterFWUpdateAvailable))
        {
            setState(firmwareIntroPage);
        }
        break;
    case firmwareIntroPage:
        runFirmwareRoad(true);
        break;
    case stopAudioPage:
        // Next on this page goes ahead without testing the audio again; a second test could lead
        // straight back to the same page. The manual route uses the file and unit kept by
        // startManualFWUpdateFrom.
        if (manualUpdate)
            startFWUpdate(manualUpdateForHeadphones ? 0 : 2, manualFilePath, skipReadinessCheck);
        else
            runFirmwareRoad(false);
        break;
    default:
        break;
    }
}

// Headphones come first whenever they have an update; the transmitter then follows from
// handleFWUpdateEvent once their upload has succeeded. The transmitter branch here is for a result
// that flags the transmitter but not the headphones. The checker must not be null.
void FWSWUpdateDlg::runFirmwareRoad(bool testAudio)
{
    const int result = static_cast<int>(checker->getLastResult());
    if (hasBit(result, UpdatesChecker::HeadphonesFWUpdateAvailable))
    {
        if (testAudio && audioPlaying)
            setState(stopAudioPage);
        else if (headphonesMiddleware == nullptr || !headphonesMiddleware->isDeviceConnectedViaUSB())
            showDeviceNotConnectedViaUSBDialog(true);
        else
        {
            // The headphones must already be on USB before their file is fetched. For the
            // transmitter the connection is tested only after the download, in startFWUpdate.
            setState(headphonesDownloadPage);
            checker->startDownload(checker->getLatestDescription().k40Link, checker->getHeadphonesFWFile(), this);
        }
    }
    else if (hasBit(result, UpdatesChecker::TransmitterFWUpdateAvailable))
    {
        if (testAudio && audioPlaying)
        {
            setState(stopAudioPage);
        }
        else
        {
            setState(transmitterDownloadPage);
            checker->downloadTransmitterFW(this);
        }
    }
}

//==============================================================================
// The checker hands a download's progress and end over on the message thread.
void FWSWUpdateDlg::progress(juce::URL::DownloadTask*, juce::int64 done, juce::int64 total)
{
    // Uploads move the same progress bar, so a download report arriving after its page has gone
    // must not touch it.
    JUCE_ASSERT_MESSAGE_THREAD
    if (page < installerDownloadPage || page > transmitterDownloadPage)
        return;
    // A total of zero or less, as when the length is unknown, gives 0 and avoids dividing by it.
    // Otherwise 30 of 120 bytes gives 0.25.
    setProgress(total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f);
}

void FWSWUpdateDlg::finished(juce::URL::DownloadTask*, bool success)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!success)
    {
        setState(failedPage);
        return;
    }
    setProgress(1.0f);
    // The installer waits for the user's consent on its own page, while firmware goes straight on
    // to the upload. On any other page a successful end has no further effect.
    switch (page)
    {
    case installerDownloadPage:
        setState(installPage);
        break;
    case headphonesDownloadPage:
        startFWUpdate(0, {}, false);
        break;
    case transmitterDownloadPage:
        startFWUpdate(2, {}, false);
        break;
    default:
        break;
    }
}

//==============================================================================
void FWSWUpdateDlg::startFWUpdate(int type, juce::String path, bool skipCheck)
{
    // The path alone decides the mode. Connection, file and content are then tested in that order,
    // and a failure in any of them shows a message and leaves the page as it was.
    manualUpdate = path.isNotEmpty();
    skipReadinessCheck = skipCheck;
    auto* mw = middlewareFor(type);
    if (mw == nullptr || !mw->isDeviceConnectedViaUSB())
    {
        showDeviceNotConnectedViaUSBDialog(type == 0);
        return;
    }

    juce::File file;
    if (manualUpdate)
        file = juce::File(path);
    else if (checker != nullptr)
        file = type == 2 ? checker->getTransmitterFWFile() : checker->getHeadphonesFWFile();
    // Without a path or a checker the file is a default one with an empty name, which ends here as
    // well.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        showMessage(firmwareUpdateTitle, "File not found!\n" + file.getFullPathName(), 1,
                    [](int, NVSmallModalDialog*) { return false; });
        return;
    }

    const auto info = mw->getDeviceInfo();
    FWUpdateProcessRecord record;
    const int kind = checkFirmwareFile(file, record, type);
    if (kind == notFirmwareFile)
    {
        showMessage(firmwareUpdateTitle, notFirmwareText, 1);
        return;
    }
    // These two fields describe the connected unit, not the file. They are filled in after the
    // check that was handed the record, so nothing it writes there can replace them.
    record.oldVersion = info.version;
    record.id = juce::String(info.bleAddress);
    // Kept so that dialogClosed can remove the stored record by its id.
    currentRecord = record;

    // A return of uploadStarted means only that the upload runs; its outcome comes later as event
    // 5 in handleFWUpdateEvent or through handleFWUpdateError.
    const int started = mw->startFWUpdate(file.getFullPathName(), kind, skipReadinessCheck);
    if (started == CommunicationMiddleware::uploadStarted)
    {
        // Remembered only once the upload runs: an update that never started
        // leaves no record that the unit's return would be measured against.
        if (kind == containerFirmwareFile)
            store.addProcess(record);
        // Forgets a loss remembered from an earlier upload, so that the old page is not brought
        // back during this one.
        uploadPageAtLoss = -1;
        if (type == 2)
        {
            // The flags are set before setState, which reports to the checker from them. One is
            // set and the other cleared, so at most one unit counts as updating.
            updatingTransmitter = true;
            updatingHeadphones = false;
            deviceText = transmitterText;
            setState(transmitterUploadPage);
        }
        else
        {
            updatingHeadphones = true;
            updatingTransmitter = false;
            deviceText = headphonesText;
            setState(headphonesUploadPage);
        }
    }
    else if (started == CommunicationMiddleware::deviceNotResponding)
    {
        showMessage("Firmware update error", "Firmware update failed. Please restart the device and try again.", 1);
        setState(statusPage);
    }
}

void FWSWUpdateDlg::startManualFWUpdate(bool headphones, bool skipCheck)
{
    // The chooser is a member because launchAsync returns at once and the object must live until
    // the user has answered.
    fileChooser = std::make_unique<juce::FileChooser>(headphones ? "Select headphone FW file..."
                                                                 : "Select transmitter FW file...",
                                                      juce::File(), "*.bin", true, false, nullptr);
    // Turns null if the dialog is deleted while the chooser is open; the callback tests it before
    // using the dialog.
    juce::Component::SafePointer<FWSWUpdateDlg> safe(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [safe, headphones, skipCheck](const juce::FileChooser& chooser)
                             {
                                 // Cancelling the chooser yields a default File, which is treated
                                 // as no choice.
                                 if (safe == nullptr || chooser.getResult() == juce::File())
                                     return;
                                 safe->startManualFWUpdateFrom(chooser.getResult(), headphones, skipCheck);
                             });
}

void FWSWUpdateDlg::startManualFWUpdateFrom(const juce::File& file, bool headphones, bool skipCheck)
{
    // This record is thrown away. The check is made here first so that a wrong file leaves the
    // current page and mode untouched; startFWUpdate checks again with a record of its own.
    FWUpdateProcessRecord probe;
    if (checkFirmwareFile(file, probe, headphones ? 0 : 2) == notFirmwareFile)
    {
        showMessage("Manual firmware update", notFirmwareText, 1);
        return;
    }
    // Has to precede the assignments below, as it clears the manual mode, the path and the skip
    // setting.
    resetDialog();
    manualUpdate = true;
    manualFilePath = file.getFullPathName();
    manualUpdateForHeadphones = headphones;
    skipReadinessCheck = skipCheck;
    if (!isVisible())
        KVDlgBase::showModalDialog(this, false);
    // With audio playing the update pauses here, and the fields set above carry the choice over to
    // the Next button.
    if (audioPlaying)
        setState(stopAudioPage);
    else
        startFWUpdate(headphones ? 0 : 2, manualFilePath, skipReadinessCheck);
}

//==============================================================================
void FWSWUpdateDlg::handleFWUpdateEvent(float value, int event, bool ok)
{
    if (event == 4)
    {
        setProgress(value);
        return;
    }
    if (event != 5)
        return;

    // A unit restarts into the firmware it has taken, so its loss may be handed
    // over before the upload's end: the end still decides.
    if (page == failedPage && uploadPageAtLoss != -1)
    {
        // For example, losing the headphones on page 4 showed page 7 and stored 4. Going back to 4
        // lets the tests below see which unit the end belongs to.
        setState(uploadPageAtLoss);
        uploadPageAtLoss = -1;
    }
    if (page == transmitterUploadPage)
        updatingTransmitter = false;
    else
        updatingHeadphones = false;
    setProgress(value);

    const int result = checker != nullptr ? static_cast<int>(checker->getLastResult()) : 0;
    // Only a successful headphones upload from an automatic update leads on to the transmitter.
    // With the transmitter flag set and page 4 the chain continues; on page 5, after a failure or
    // in a manual update, the outcome page follows.
    if (!manualUpdate && hasBit(result, UpdatesChecker::TransmitterFWUpdateAvailable) &&
        page != transmitterUploadPage && ok)
    {
        if (transmitterMiddleware != nullptr && transmitterMiddleware->isDeviceConnectedViaUSB())
        {
            setState(transmitterDownloadPage);
            checker->downloadTransmitterFW(this);
        }
        else
        {
            // The upload page is altered in place without setState, so page stays at
            // headphonesUploadPage during the wait and waitingForTransmitter is what marks it.
            setMessageText("Headphones firmware update complete.");
            secondLabel.setText("Now connect the transmitter...  (" + juce::String(waitLimit) + ")",
                                juce::dontSendNotification);
            secondLabel.setVisible(true);
            waitingForTransmitter = true;
            waitCount = 0;
            if (auto* indicator = getProgressIndicator())
                indicator->setVisible(false);
            // One tick a second, so the limit of 20 ticks gives about 20 seconds.
            startTimer(1000);
            // There was no page change to trigger the report, so it is made by hand.
            reportUpdateInProgress();
        }
        return;
    }
    // Set before setState, which builds the outcome sentence from it.
    deviceText = page == transmitterUploadPage ? transmitterText : headphonesText;
    setState(ok ? completePage : failedPage);
}

void FWSWUpdateDlg::timerCallback()
{
    if (!waitingForTransmitter)
        return;
    ++waitCount;
    // Ticks 1 to 19 show 19 down to 1, and tick 20 ends the wait before the connection is tested
    // again.
    if (waitCount >= waitLimit)
    {
        // The message may be answered after the dialog has been deleted, so the callback holds a
        // pointer that turns null.
        juce::Component::SafePointer<FWSWUpdateDlg> safe(this);
        showMessage(firmwareUpdateTitle,
                    "Waiting for the transmitter connection via USB timed out.\n Please start the update process "
                    "again.",
                    2,
                    [safe](int, NVSmallModalDialog*)
                    {
                        if (safe != nullptr)
                            safe->closeDialog();
                        return false;
                    });
        // Stopped here and not in the callback, so that a further tick cannot raise the same
        // message again while it is still unanswered.
        stopTransmitterWait();
        return;
    }
    secondLabel.setText("Now connect the transmitter...  (" + juce::String(waitLimit - waitCount) + ")",
                        juce::dontSendNotification);
    if (transmitterMiddleware != nullptr && transmitterMiddleware->isDeviceConnectedViaUSB())
    {
        // Ends the timer before the download begins, so no later tick can start a second one. The
        // checker cannot be null here, since the wait begins only from a flag read out of it.
        stopTransmitterWait();
        setState(transmitterDownloadPage);
        checker->downloadTransmitterFW(this);
    }
}

void FWSWUpdateDlg::stopTransmitterWait()
{
    waitingForTransmitter = false;
    waitCount = 0;
    stopTimer();
    // Called after the flag is cleared, because the report depends on it.
    reportUpdateInProgress();
}

void FWSWUpdateDlg::handleFWUpdateError()
{
    // Read once, so that the unit, its flag and the retry page all come from the same value even
    // if the message thread changes the page meanwhile.
    const int onPage = page.load();
    if (onPage != headphonesUploadPage && onPage != transmitterUploadPage)
        return;
    auto* mw = onPage == headphonesUploadPage ? headphonesMiddleware : transmitterMiddleware;
    if (mw != nullptr)
        mw->resume();
    (onPage == headphonesUploadPage ? updatingHeadphones : updatingTransmitter) = false;
    const int next = onPage == headphonesUploadPage ? headphonesRetryPage : transmitterRetryPage;
    // setState works on components and belongs on the message thread. There it runs directly; from
    // another thread it is posted, and the pointer is tested again when the posted call runs.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        setState(next);
        return;
    }
    // The unit's notification thread must not wait for the message thread.
    juce::Component::SafePointer<FWSWUpdateDlg> safe(this);
    juce::MessageManager::callAsync(
        [safe, next]
        {
            if (safe != nullptr)
                safe->setState(next);
        });
}

void FWSWUpdateDlg::headphonesDisconnected()
{
    deviceText = headphonesText;
    updatingHeadphones = false;
    // Taken before setState replaces the page. A loss outside the upload page stores -1, so a
    // later end report has no page to return to.
    uploadPageAtLoss = page == headphonesUploadPage ? headphonesUploadPage : -1;
    setState(failedPage);
}

void FWSWUpdateDlg::transmitterDisconnected()
{
    deviceText = transmitterText;
    updatingTransmitter = false;
    // The same step for the transmitter, with page 5 as the one to return to.
    uploadPageAtLoss = page == transmitterUploadPage ? transmitterUploadPage : -1;
    setState(failedPage);
}

void FWSWUpdateDlg::dialogClosed()
{
    // Closing the window while a unit takes its firmware must not cut the
    // upload off unseen: the upload goes on and the dialog comes back.
    if ((page == headphonesUploadPage && updatingHeadphones) || (page == transmitterUploadPage && updatingTransmitter))
    {
        // Shown again from a posted call, after the current closing has run its course. By then
        // the dialog may be gone or already visible, and both cases are tested.
        juce::Component::SafePointer<FWSWUpdateDlg> safe(this);
        juce::MessageManager::callAsync(
            [safe]
            {
                if (safe != nullptr && !safe->isVisible())
                    KVDlgBase::showModalDialog(safe.getComponent(), false);
            });
        // Leaves before the clean-up below, so the upload, its flag and its stored record stay as
        // they are.
        return;
    }

    if (checker != nullptr)
        checker->cancelDownload();
    // The wait for the transmitter ends with the dialog.
    stopTransmitterWait();

    if (page == headphonesUploadPage || page == transmitterUploadPage)
    {
        auto* mw = page == headphonesUploadPage ? headphonesMiddleware : transmitterMiddleware;
        if (mw != nullptr)
            mw->resume();
        (page == headphonesUploadPage ? updatingHeadphones : updatingTransmitter) = false;
        store.removeProcess(currentRecord.id);
    }
    // Said outright at the end, because the report made by stopTransmitterWait goes by page and
    // visibility and could still have called the dialog busy.
    if (checker != nullptr)
        checker->setUpdateInProgress(false);
}

//==============================================================================
juce::String FWSWUpdateDlg::getTitleText() const { return titleLabel.getText(); }

juce::String FWSWUpdateDlg::getMessageText() const
{
    // The status page hides this label, so hidden text is reported as empty.
    return messageLabel.isVisible() ? messageLabel.getText() : juce::String();
}

juce::String FWSWUpdateDlg::getSecondText() const { return secondLabel.isVisible() ? secondLabel.getText() : ""; }

bool FWSWUpdateDlg::isStatusTableVisible() const { return statusTable.isVisible(); }

const juce::Label& FWSWUpdateDlg::getStatusLabel(int row, int column) const
{
    // Both indices must be 0 to 2; they are not checked.
    return statusLabels[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

juce::StringArray FWSWUpdateDlg::getVisibleButtonTexts() const
{
    std::vector<const NVKickButton*> shown;
    for (const auto* b : {&whatsNewButton, &nextButton, &doneButton, &closeButton, &installButton, &retryButton})
        if (b->isVisible())
            shown.push_back(b);
    // The list above is not in screen order: on a retry page it gives Cancel before Retry, while
    // Retry stands on the left. Sorting by x puts that right.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    juce::StringArray texts;
    for (const auto* b : shown)
        texts.add(b->getOnText());
    return texts;
}

// Matches the text now shown on a visible button, so the close button is found as "Cancel" on
// pages that rename it. Returns null when nothing matches.
juce::Button* FWSWUpdateDlg::findButton(const juce::String& text)
{
    for (auto* b : {&whatsNewButton, &nextButton, &doneButton, &closeButton, &installButton, &retryButton})
        if (b->isVisible() && b->getOnText() == text)
            return b;
    return nullptr;
}
