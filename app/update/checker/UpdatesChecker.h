#pragma once

#include "norvik/Clock.h"
#include "norvik/WorkerThread.h"
#include "update/KVCCAPIWrapper.h"
#include "update/UpdateServerSettings.h"
#include "update/UpdateVersions.h"
#include "update/checker/UpdateCheckResults.h"
#include "update/checker/UpdateCheckSchedule.h"
#include "update/checker/UpdatePlatform.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// Decides when the program asks the update server for newer software and
// firmware, asks it on a thread of its own, and hands the owner the result
// bits with the server's description. Also names, downloads and checks the
// files the update dialog needs, and starts a downloaded installer.
// Everything but the result callback runs on the message thread.
class UpdatesChecker : private juce::Timer
{
public:
    enum eCheckResults : int
    {
        CheckFailed = 0,
        NoUpdates = 1,
        SoftwareUpdateAvailable = 0x02,
        HeadphonesFWUpdateAvailable = 0x04,
        TransmitterFWUpdateAvailable = 0x08,
        SoftwareUpdateRequired = 0x10,
        HeadphonesFWUpdateRequired = 0x20,
        TransmitterFWUpdateRequired = 0x40,
    };

    // Called on the check thread; it must hand the result to the message
    // thread itself and never wait for that thread.
    using ResultCallback = std::function<void(eCheckResults, norvik::kalvostar::SWUpdateDescription)>;

    struct Options
    {
        norvik::Clock* clock = &norvik::systemClock();
        UpdateServerSettings server = UpdateServerSettings::fromEnvironment();
        // Holds NORVIK/Headphones/Downloads: the user's own folder of
        // defaultDownloadsRoot, never one other users share.
        juce::File downloadsRoot = defaultDownloadsRoot();
        juce::URL helpLink;
        // A download that grows past this fails: no installer or firmware file comes near it.
        juce::int64 maxDownloadBytes = 512 * 1024 * 1024;
        // A download that receives nothing for this long fails.
        std::chrono::milliseconds downloadStallLimit{30000};
        // The whole update-server call, whatever the server does.
        std::chrono::milliseconds checkDeadline{KVCCAPIWrapper::defaultDeadline};
    };

    class CheckForUpdateThread;

    explicit UpdatesChecker(IUpdatePlatform& platform = systemUpdatePlatform(), Options options = defaultOptions());
    ~UpdatesChecker() override;

    UpdatesChecker(const UpdatesChecker&) = delete;
    UpdatesChecker& operator=(const UpdatesChecker&) = delete;

    static Options defaultOptions();
    // $XDG_RUNTIME_DIR when it names a folder, else the user's cache folder
    // ($XDG_CACHE_HOME, else ~/.cache).
    static juce::File defaultDownloadsRoot();

    // On: the first automatic check a second from now, then the daily one.
    void setAutoCheckEnabled(bool enabled);
    // userRequested false (a unit was just attached) runs only with
    // automatic checks on; either is dropped while a check runs, and an
    // automatic one also while an update is in progress.
    void checkForUpdates(bool userRequested);
    void startChecking();

    // The running versions, as "a.b.c" texts; empty while no such unit is attached.
    void setSoftwareVersion(const juce::String& text);
    void setHeadphonesFWVersion(const juce::String& text);
    void setTransmitterFWVersion(const juce::String& text);
    // Any thread.
    void setHeadphonesUpdateRequired(bool required);
    void setTransmitterUpdateRequired(bool required);

    void setCheckResultCallback(ResultCallback callback);

    eCheckResults getLastResult() const;
    norvik::kalvostar::SWUpdateDescription getLatestDescription() const;
    RunningVersions getRunningVersions() const;
    const juce::URL& getHelpLink() const noexcept { return helpLink; }
    // Opens the help link in the default browser; false without one.
    bool openHelpLink();
    bool isCheckRunning() const;

    // While the update dialog runs an update (a download, an upload, the wait
    // for the transmitter), no check removes the downloaded files.
    void setUpdateInProgress(bool inProgress);
    bool isUpdateInProgress() const;

    juce::File getDownloadsFolder() const;
    juce::File getInstallerFile() const;
    juce::File getHeadphonesFWFile() const;
    juce::File getTransmitterFWFile() const;

    // Downloads link into target, a file of the Downloads folder. The
    // listener hears progress and the end on the message thread, the end
    // once; a download counts as done only when it came over HTTPS all the
    // way (redirects included) with a 2xx answer, whole, within the download
    // bound and without a stall, into a non-empty file in a folder only this
    // user can reach (else no file is left and the listener hears failure).
    void startDownload(const juce::URL& link, const juce::File& target, juce::URL::DownloadTaskListener* listener);
    void downloadHeadphonesFW(juce::URL::DownloadTaskListener* listener);
    void downloadTransmitterFW(juce::URL::DownloadTaskListener* listener);
    void downloadInstaller(juce::URL::DownloadTaskListener* listener);
    void cancelDownload();

    // Starts the installer when it was downloaded and checked as above, then
    // quits; quits only when the installer started. Otherwise shows "Could
    // not run the installer, please try again." and returns false.
    bool runInstaller();
    // Removes the Downloads folder and what it holds, never through a link,
    // and only when each folder on the way is this user's (else the log says why).
    void deleteDownloadsFolder();

    // The timer's work, for tests that drive the schedule by hand.
    void timerCallback() override;

private:
    class DownloadRelay;

    void startCheck();
    void handleCheckResult(bool ok, const norvik::kalvostar::SWUpdateDescription& latest);
    norvik::kalvostar::SWUpdateDescription requestVersions() const;
    void downloadFinished(DownloadRelay& relay, juce::URL::DownloadTask* task, bool success);

    IUpdatePlatform& platform;
    norvik::Clock& clock;
    const juce::File downloadsRoot;
    const juce::URL helpLink;
    const juce::int64 maxDownloadBytes;
    const std::chrono::milliseconds downloadStallLimit;

    // Written on the message thread and read on the check thread, or back.
    mutable std::mutex stateLock;
    RunningVersions running;
    norvik::kalvostar::SWUpdateDescription latestDescription;
    eCheckResults lastResult = NoUpdates;
    ResultCallback resultCallback;

    UpdateCheckSchedule schedule;
    bool autoCheckEnabled = false;
    std::atomic<bool> headphonesRequired{false};
    std::atomic<bool> transmitterRequired{false};
    bool updateInProgress = false;

    std::shared_ptr<KVCCAPIWrapper> wrapper;

    // Bumped by every new or cancelled download: a late report of an older one is dropped.
    int downloadGeneration = 0;
    std::unique_ptr<DownloadRelay> downloadRelay;
    std::unique_ptr<juce::URL::DownloadTask> downloadTask;
    std::atomic<bool> installerReady{false};

    // Last: joined before the members it uses go.
    std::unique_ptr<CheckForUpdateThread> checkThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE(UpdatesChecker)
};

// One update check per start: asks the server through the wrapper and
// evaluates the answer ("UpdatesChecker::CheckForUpdateThread"). The server
// call runs on the HTTP library's threads; this thread waits for it and gives
// up at once when stopped, so the checker never waits for the network.
class UpdatesChecker::CheckForUpdateThread
{
public:
    static constexpr const char* threadName = "UpdatesChecker::CheckForUpdateThread";

    explicit CheckForUpdateThread(UpdatesChecker& owner);

    bool start() { return worker.start(); }
    void stop() { worker.stop(); }
    bool isRunning() const { return worker.isRunning(); }

private:
    void run(norvik::WorkerThread& self);

    UpdatesChecker& owner;
    norvik::WorkerThread worker;
};
