#pragma once

#include "interfaces/DeviceRecords.h"
#include "ui/NVButtons.h"
#include "update/checker/UpdatesChecker.h"
#include "update/firmware/FWUpdateProcessStore.h"
#include "views/dialogs/KVDlgBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class CommunicationMiddleware;
class NVSmallModalDialog;

// The one dialog through which the user sees the result of an update check
// and carries out updates: the status of the three products, the installer
// download and start, firmware downloads and uploads to the headphones and
// then the transmitter over USB, and manual updates from a chosen file. It
// owns the store of started firmware updates. The main view makes one, keeps
// it for the program's lifetime and feeds it upload events, unit losses and
// audio levels. Message thread, except the download listener calls.
class FWSWUpdateDlg : public KVDlgBase, private juce::Timer, public juce::URL::DownloadTaskListener
{
public:
    // The pages setState shows.
    enum Page : int
    {
        statusPage = 0,
        checkingPage = 1,
        installPage = 2,
        firmwareIntroPage = 3,
        headphonesUploadPage = 4,
        transmitterUploadPage = 5,
        completePage = 6,
        failedPage = 7,
        stopAudioPage = 8,
        headphonesRetryPage = 9,
        transmitterRetryPage = 10,
        installerDownloadPage = 11,
        headphonesDownloadPage = 12,
        transmitterDownloadPage = 13,
    };

    static constexpr int transmitterWaitLimit = 20;

    FWSWUpdateDlg(MRImagesContainer& images, CommunicationMiddleware* headphonesMiddleware,
                  CommunicationMiddleware* transmitterMiddleware, UpdatesChecker* checker,
                  FWUpdateProcessStore store = FWUpdateProcessStore());
    ~FWSWUpdateDlg() override;

    void setState(int page);
    int getPage() const noexcept { return page; }
    void resetDialog() override;
    // Moves a visible dialog on page 0 or 1 to page 0 (false); a hidden one
    // to page 0 when something is new, and then true: the owner shows it.
    bool updateFromCheckResult(norvik::kalvostar::SWUpdateDescription latest);
    bool hasRequiredUpdates() const;

    // type 0 headphones or 2 transmitter; an empty path means the downloaded file.
    void startFWUpdate(int type, juce::String path, bool skipReadinessCheck);
    void startManualFWUpdate(bool headphones, bool skipReadinessCheck);
    // The manual update from a file already chosen (what the file chooser hands on).
    void startManualFWUpdateFrom(const juce::File& file, bool headphones, bool skipReadinessCheck);
    void showDeviceNotConnectedViaUSBDialog(bool headphones);

    // Upload events of the unit being updated: 4 progress, 5 the end.
    void handleFWUpdateEvent(float progress, int event, bool ok);
    // The unit's "gap_file_upl" notification, on the thread that delivered it.
    void handleFWUpdateError();
    void headphonesDisconnected();
    void transmitterDisconnected();
    bool isUpdatingHeadphones() const noexcept { return updatingHeadphones; }
    bool isUpdatingTransmitter() const noexcept { return updatingTransmitter; }
    bool isWaitingForTransmitter() const noexcept { return waitingForTransmitter; }
    bool updatePlaybackState(float levelA, float levelB);
    bool checkUpdateFinished(const norvik::kalvostar::DeviceInfoRecord& unit);

    void dialogClosed() override;
    void buttonClicked(juce::Button* button) override;
    void resized() override;

    // Download listener: JUCE's download thread, or the message thread when
    // the checker relays them there.
    void finished(juce::URL::DownloadTask* task, bool success) override;
    void progress(juce::URL::DownloadTask* task, juce::int64 downloaded, juce::int64 total) override;

    // For tests and screenshots: what the page shows.
    juce::String getTitleText() const;
    juce::String getMessageText() const;
    juce::String getSecondText() const;
    bool isStatusTableVisible() const;
    // Row 0 headphones, 1 transmitter, 2 software; column 0 name, 1 current version, 2 status.
    const juce::Label& getStatusLabel(int row, int column) const;
    // The shown buttons' texts, left to right.
    juce::StringArray getVisibleButtonTexts() const;
    juce::Button* findButton(const juce::String& text);
    const FWUpdateProcessStore& getStore() const noexcept { return store; }
    const FWUpdateProcessRecord& getCurrentRecord() const noexcept { return currentRecord; }
    // Ticks the wait for the transmitter (the 1 s timer's work).
    void timerCallback() override;

private:
    void runFirmwareRoad(bool testAudio);
    void fillStatusTable();
    CommunicationMiddleware* middlewareFor(int type) const;
    void showMessage(const juce::String& title, const juce::String& text, int buttonMask,
                     std::function<bool(int, NVSmallModalDialog*)> callback = {});
    void placeButton(juce::Button& button, juce::Point<int> centre);
    // The close button as "Cancel".
    void placeCancelButton(juce::Point<int> centre);
    // Every page starts from no buttons, no progress, no second text and no status table.
    void hidePageControls();
    void showStatusPage(int checkResult);
    void showFirmwareIntroPage(int checkResult);
    void showUploadPage(bool headphones);
    // Page 6 or 7: the text and "Done".
    void showOutcomePage(const juce::String& text);
    void showDownloadPage(int downloadPage);
    void stopTransmitterWait();
    void updateProgressShown(bool shown, float value);
    // Tells the checker whether files of the Downloads folder are in use.
    void reportUpdateInProgress();

    NVKickButton whatsNewButton;
    NVKickButton nextButton;
    NVKickButton doneButton;
    NVKickButton closeButton;
    NVKickButton installButton;
    NVKickButton retryButton;

    juce::Point<int> leftCentre, rightCentre, centreCentre;

    juce::Component statusTable;
    std::array<std::array<juce::Label, 3>, 3> statusLabels;
    juce::Label secondLabel;

    juce::String deviceText;
    std::unique_ptr<juce::FileChooser> fileChooser;
    FWUpdateProcessStore store;
    FWUpdateProcessRecord currentRecord;

    CommunicationMiddleware* const headphonesMiddleware;
    CommunicationMiddleware* const transmitterMiddleware;
    UpdatesChecker* const checker;

    // Read by handleFWUpdateError on the thread of the unit's notification.
    std::atomic<int> page{-1};
    bool waitingForTransmitter = false;
    int waitCount = 0;
    const int waitLimit = transmitterWaitLimit;
    bool manualUpdate = false;
    bool manualUpdateForHeadphones = false;
    bool skipReadinessCheck = false;
    juce::String manualFilePath;
    std::atomic<bool> updatingHeadphones{false};
    std::atomic<bool> updatingTransmitter{false};
    // The upload page left for the failed page by the unit's loss, until the
    // upload's end report; -1 when none.
    int uploadPageAtLoss = -1;
    bool audioPlaying = false;
};
