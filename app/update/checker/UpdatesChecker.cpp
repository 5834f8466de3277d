/*
 * Runs update checks and update downloads and reports both to the owner. A timer or a request
 * starts a check, whose thread sends the running versions to the server, stores the evaluated
 * answer under stateLock and calls the result callback. The stored description then supplies the
 * links and file names for downloads. A download reports on its own thread to a DownloadRelay,
 * which posts to the message thread and drops the report when a newer generation has begun. Each
 * check, new download and cancel relies on this order: bump the generation, delete the task, then
 * delete its relay.
 */
#include "update/checker/UpdatesChecker.h"

#include "ui/tables/SupportLinks.h"
#include "update/KVCCAPIWrapper.h"
#include "update/ProductNames.h"

using norvik::kalvostar::PackedVersion;
using norvik::kalvostar::SWUpdateDescription;

namespace
{
const char* const installerErrorText = "Could not run the installer, please try again.";

// The task checked the file it wrote; the name is not looked at again.
bool isVerifiedDownload(const juce::URL& link, const juce::URL::DownloadTask* task)
{
    // The task is null when the download never started. The scheme tested is that of the first
    // link; later hops are held to HTTPS while the redirects are followed.
    if (task == nullptr || !link.getScheme().equalsIgnoreCase("https"))
        return false;
    const int status = task->statusCode();
    return status >= 200 && status < 300 && task->getLengthDownloaded() > 0;
}

void logFolderRefused(const juce::String& problem) { juce::Logger::writeToLog("Downloads folder refused: " + problem); }
} // namespace

//==============================================================================
// Hears one download on the download thread and hands it to the message thread.
class UpdatesChecker::DownloadRelay : public juce::URL::DownloadTaskListener
{
public:
    // Made on the message thread before the task exists, so the weak reference is ready when the
    // download thread first copies it.
    DownloadRelay(UpdatesChecker& owner, int downloadNumber, juce::URL source, juce::File file,
                  juce::URL::DownloadTaskListener* hearer)
        : generation(downloadNumber), link(std::move(source)), target(std::move(file)), listener(hearer),
          checker(&owner)
    {
    }

    void progress(juce::URL::DownloadTask* task, juce::int64 done, juce::int64 total) override
    {
        // The task pointer is only carried along here; it is used after post has found the
        // download still current, which means the task was not deleted.
        post(
            [task, done, total](UpdatesChecker&, DownloadRelay& relay)
            {
                if (relay.listener != nullptr)
                    relay.listener->progress(task, done, total);
            });
    }

    void finished(juce::URL::DownloadTask* task, bool success) override
    {
        post([task, success](UpdatesChecker& owner, DownloadRelay& relay)
             { owner.downloadFinished(relay, task, success); });
    }

    const int generation;
    const juce::URL link;
    const juce::File target;
    juce::URL::DownloadTaskListener* const listener;

private:
    // Runs on the message thread only while this download is still the
    // checker's current one (then the relay and its task are alive).
    template <typename Call>
    void post(Call&& call)
    {
        // Captures the weak checker and the generation rather than the relay itself, since the
        // relay may be gone when the message runs. An equal generation proves that the checker's
        // present relay is the one that posted.
        juce::MessageManager::callAsync(
            [weak = checker, g = generation, call = std::forward<Call>(call)]
            {
                auto* owner = weak.get();
                if (owner == nullptr || owner->downloadRelay == nullptr || owner->downloadGeneration != g)
                    return;
                call(*owner, *owner->downloadRelay);
            });
    }

    juce::WeakReference<UpdatesChecker> checker;
};

//==============================================================================
UpdatesChecker::CheckForUpdateThread::CheckForUpdateThread(UpdatesChecker& checker)
    : owner(checker), worker(threadName, [this](norvik::WorkerThread& self) { run(self); })
{
}

// Runs on the check thread. An empty result reports nothing, while one with ok false is still
// handed on and becomes CheckFailed.
void UpdatesChecker::CheckForUpdateThread::run(norvik::WorkerThread& self)
{
    // The server call has a deadline of its own; a stop (the checker going
    // away) does not wait for it.
    if (const auto result =
            owner.wrapper->fetchFWUpdate(owner.requestVersions(), [&self] { return self.shouldStop(); }))
        owner.handleCheckResult(result->ok, result->latest);
}

//==============================================================================
UpdatesChecker::UpdatesChecker(IUpdatePlatform& platformToUse, Options options)
    : platform(platformToUse), clock(*options.clock), downloadsRoot(options.downloadsRoot), helpLink(options.helpLink),
      maxDownloadBytes(options.maxDownloadBytes), downloadStallLimit(options.downloadStallLimit),
      wrapper(std::make_shared<KVCCAPIWrapper>(options.server, options.checkDeadline)),
      checkThread(std::make_unique<CheckForUpdateThread>(*this))
{
}

UpdatesChecker::~UpdatesChecker()
{
    // Stopped first, so that no timer call can start another check during the teardown.
    stopTimer();
    // Joined while the state, the wrapper and the callback it uses still exist.
    checkThread->stop();
    ++downloadGeneration;
    // The task goes before the relay, because its thread calls the relay until the task's
    // destructor has joined it.
    downloadTask.reset();
    downloadRelay.reset();
    // Reports still waiting in the message queue find a null checker from here on and do nothing.
    masterReference.clear();
}

UpdatesChecker::Options UpdatesChecker::defaultOptions()
{
    // Made in place: JUCE's URL copy assignment hands memcpy null pointers for the empty body.
    return Options{.helpLink = SupportLinks::SoftwareUpdatesFaqURL};
}

juce::File UpdatesChecker::defaultDownloadsRoot()
{
    const auto fromEnvironment = [](const char* name)
    {
        // An empty File stands for a value that is unset, relative or not an existing folder, and
        // sends the search on to the next choice.
        const auto path = juce::SystemStats::getEnvironmentVariable(name, {});
        return juce::File::isAbsolutePath(path) && juce::File(path).isDirectory() ? juce::File(path) : juce::File();
    };
    if (const auto runtime = fromEnvironment("XDG_RUNTIME_DIR"); runtime != juce::File())
        return runtime;
    const auto cache = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    // Unlike the runtime folder, the cache folder need not exist yet; a relative path is passed
    // over.
    if (juce::File::isAbsolutePath(cache))
        return juce::File(cache);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".cache");
}

//==============================================================================
void UpdatesChecker::setAutoCheckEnabled(bool enabled)
{
    autoCheckEnabled = enabled;
    if (enabled)
    {
        // Restarts the wait if the timer already runs; timerCallback later changes to the longer
        // interval.
        startTimer(UpdateCheckSchedule::firstIntervalMs);
    }
    else
    {
        stopTimer();
        // Only the day's mark is cleared. The schedule still remembers its first call, so
        // switching on again before 10:00 waits for the daily check.
        schedule.switchedOff();
    }
}

void UpdatesChecker::startChecking() { startTimer(UpdateCheckSchedule::firstIntervalMs); }

void UpdatesChecker::checkForUpdates(bool userRequested)
{
    // A user's request passes both conditions, so it can run during an update; startCheck then
    // leaves the files in place.
    if (!userRequested && (!autoCheckEnabled || isUpdateInProgress()))
        return;
    if (isCheckRunning())
        return;
    startCheck();
}

void UpdatesChecker::timerCallback()
{
    // The schedule is asked on every call, even when no check can start. A due turn that meets a
    // running check or an update is therefore used up, not put off.
    const bool due = schedule.onTimer(UpdateCheckSchedule::localHour(clock.wallNow()));
    if (due && autoCheckEnabled && !isCheckRunning() && !isUpdateInProgress())
        startCheck();
    // Starting again with the minute interval replaces the one second used for the first call.
    startTimer(UpdateCheckSchedule::intervalMs);
}

void UpdatesChecker::startCheck()
{
    // Every check starts from an empty Downloads folder, but never under an
    // update that uses its files.
    if (!isUpdateInProgress())
        deleteDownloadsFolder();
    // Started after the folder was emptied, so its result cannot lead to a download that the
    // clean-up would remove.
    checkThread->start();
}

bool UpdatesChecker::isCheckRunning() const { return checkThread->isRunning(); }

SWUpdateDescription UpdatesChecker::requestVersions() const
{
    // Called on the check thread while the message thread may be setting versions, so all three
    // are read under one lock.
    const std::lock_guard lock(stateLock);
    // The build part goes out as 0 whatever the running version says.
    const auto withoutBuild = [](const PackedVersion& v) { return parseVersionText(formatVersionBytes(v, false)); };
    SWUpdateDescription versions;
    versions.softwareVersion = withoutBuild(running.software);
    versions.k40Version = withoutBuild(running.headphones);
    versions.kusbVersion = withoutBuild(running.transmitter);
    return versions;
}

void UpdatesChecker::handleCheckResult(bool ok, const SWUpdateDescription& latest)
{
    // Copied under the lock but called after it is released: the callback may use getters such as
    // getLatestDescription, which take the same non-recursive mutex.
    ResultCallback callback;
    eCheckResults result = CheckFailed;
    {
        const std::lock_guard lock(stateLock);
        // A failed check changes only lastResult; the description of the last good answer stays,
        // and file names and links still come from it.
        if (ok)
        {
            latestDescription = latest;
            auto current = running;
            current.headphonesUpdateRequired = headphonesRequired.load();
            current.transmitterUpdateRequired = transmitterRequired.load();
            // The values are bits and can be combined: new software and new headphones firmware
            // together are 0x02 | 0x04 = 0x06, which is no named enumerator. Test single bits
            // instead of comparing for equality.
            result = static_cast<eCheckResults>(evaluateCheckResult(current, latest));
        }
        lastResult = result;
        callback = resultCallback;
    }
    if (callback)
        callback(result, latest);
}

//==============================================================================
void UpdatesChecker::setSoftwareVersion(const juce::String& text)
{
    const std::lock_guard lock(stateLock);
    running.software = parseVersionText(text);
}

void UpdatesChecker::setHeadphonesFWVersion(const juce::String& text)
{
    const std::lock_guard lock(stateLock);
    running.headphones = parseVersionText(text);
}

void UpdatesChecker::setTransmitterFWVersion(const juce::String& text)
{
    const std::lock_guard lock(stateLock);
    running.transmitter = parseVersionText(text);
}

// The two required flags are atomics outside stateLock, so they can be set from any thread. They
// are merged into a copy of the running versions when that is read.
void UpdatesChecker::setHeadphonesUpdateRequired(bool required) { headphonesRequired = required; }

void UpdatesChecker::setTransmitterUpdateRequired(bool required) { transmitterRequired = required; }

void UpdatesChecker::setCheckResultCallback(ResultCallback callback)
{
    const std::lock_guard lock(stateLock);
    resultCallback = std::move(callback);
}

UpdatesChecker::eCheckResults UpdatesChecker::getLastResult() const
{
    const std::lock_guard lock(stateLock);
    return lastResult;
}

SWUpdateDescription UpdatesChecker::getLatestDescription() const
{
    const std::lock_guard lock(stateLock);
    return latestDescription;
}

RunningVersions UpdatesChecker::getRunningVersions() const
{
    const std::lock_guard lock(stateLock);
    auto current = running;
    // The flags inside running are not kept up to date; the atomics hold the real values.
    current.headphonesUpdateRequired = headphonesRequired.load();
    current.transmitterUpdateRequired = transmitterRequired.load();
    return current;
}

void UpdatesChecker::setUpdateInProgress(bool inProgress) { updateInProgress = inProgress; }

bool UpdatesChecker::isUpdateInProgress() const
{
    // A finished task stays in downloadTask until the next download or cancel, so its presence
    // alone does not mean work. The pointer has no lock, which ties this call to the message
    // thread.
    return updateInProgress || (downloadTask != nullptr && !downloadTask->isFinished());
}

//==============================================================================
juce::File UpdatesChecker::getDownloadsFolder() const
{
    return downloadsRoot.getChildFile(getMakerName())
        .getChildFile(getProductFolderName(false))
        .getChildFile("Downloads");
}

juce::File UpdatesChecker::getInstallerFile() const
{
    // The name follows the latest description, so an answer with another version changes which
    // file this means, even after a download.
    return getDownloadsFolder().getChildFile("cc_" + formatVersionBytes(getLatestDescription().softwareVersion, false) +
                                             ".exe");
}

juce::File UpdatesChecker::getHeadphonesFWFile() const
{
    return getDownloadsFolder().getChildFile("nvh_" + formatVersionBytes(getLatestDescription().k40Version, false) +
                                             ".bin");
}

juce::File UpdatesChecker::getTransmitterFWFile() const
{
    return getDownloadsFolder().getChildFile("nvtx_" + formatVersionBytes(getLatestDescription().kusbVersion, false) +
                                             ".bin");
}

void UpdatesChecker::startDownload(const juce::URL& link, const juce::File& target,
                                   juce::URL::DownloadTaskListener* listener)
{
    // Joins the previous download's thread and bumps the generation, so the old task can neither
    // write nor report once the new one is set up.
    cancelDownload();
    // The old installer is about to be removed, so it must not count as ready while the new one is
    // on its way.
    if (target == getInstallerFile())
        installerReady = false;

    juce::String problem;
    auto folder = norvik::files::openOwnFolder(downloadsRoot, target.getParentDirectory(), true, problem);
    // Removed up front, so that after a failure an older file of this name cannot be taken for the
    // new one.
    if (folder.isOpen())
        norvik::files::removeEntryAt(folder.get(), target.getFileName().toRawUTF8());

    // Made before the task, whose constructor starts the thread that reports to it, and made even
    // without a folder, because the failure report below needs it.
    downloadRelay = std::make_unique<DownloadRelay>(*this, downloadGeneration, link, target, listener);
    if (!folder.isOpen())
        logFolderRefused(problem);
    // A plain link is never fetched: nothing unverified lands in the folder.
    auto source = folder.isOpen() && link.getScheme().equalsIgnoreCase("https") ? platform.openDownload(link) : nullptr;
    // The open folder handle moves into the task, so the file is written to the folder checked
    // here even if its path changes meanwhile.
    if (source != nullptr)
        downloadTask = std::make_unique<BoundedDownloadTask>(
            std::make_unique<RedirectFollowingSource>(platform, link, std::move(source)), std::move(folder), target,
            maxDownloadBytes, downloadStallLimit, downloadRelay.get());
    if (downloadTask == nullptr)
    {
        // Nothing was started (no folder, no connection): without this the
        // listener would wait for an end that never comes.
        downloadRelay->finished(nullptr, false);
    }
}

void UpdatesChecker::downloadHeadphonesFW(juce::URL::DownloadTaskListener* listener)
{
    startDownload(getLatestDescription().k40Link, getHeadphonesFWFile(), listener);
}

void UpdatesChecker::downloadTransmitterFW(juce::URL::DownloadTaskListener* listener)
{
    startDownload(getLatestDescription().kusbLink, getTransmitterFWFile(), listener);
}

void UpdatesChecker::downloadInstaller(juce::URL::DownloadTaskListener* listener)
{
    startDownload(getLatestDescription().softwareLink, getInstallerFile(), listener);
}

void UpdatesChecker::cancelDownload()
{
    // The bump comes first, so reports already queued are dropped and never use the deleted task.
    // A cancelled download's listener therefore hears no end; the caller must not wait for one.
    ++downloadGeneration;
    downloadTask.reset();
    downloadRelay.reset();
}

void UpdatesChecker::downloadFinished(DownloadRelay& relay, juce::URL::DownloadTask* task, bool success)
{
    const bool ok = success && isVerifiedDownload(relay.link, task);
    // Set before the listener is told, so that it can call runInstaller straight away. A target
    // that is no longer the current installer file leaves the flag as it is.
    if (relay.target == getInstallerFile())
        installerReady = ok;
    // Must stay the last step: the listener may start or cancel a download, which deletes this
    // relay and the task.
    if (relay.listener != nullptr)
        relay.listener->finished(task, ok);
}

bool UpdatesChecker::runInstaller()
{
    const auto installer = getInstallerFile();
    const auto title = getMakerName() + " " + getProductFolderName(true);
    // The file is looked for as well as the flag, since it may have been removed, or the name may
    // have changed with a newer description. The installer is started only when both hold.
    if (!installerReady || !installer.existsAsFile() || !platform.startInstaller(installer))
    {
        platform.showMessage(title, installerErrorText);
        return false;
    }
    platform.quitApplication();
    return true;
}

bool UpdatesChecker::openHelpLink() { return !helpLink.isEmpty() && platform.openInBrowser(helpLink); }

void UpdatesChecker::deleteDownloadsFolder()
{
    // Cleared before anything can return early, so even a refused or failed removal leaves no
    // installer ready to run.
    installerReady = false;
    const auto folder = getDownloadsFolder();
    juce::String problem;
    const auto parent = norvik::files::openOwnFolder(downloadsRoot, folder.getParentDirectory(), false, problem);
    if (!parent.isOpen())
    {
        // A parent that is not open but gives no problem text means there is nothing to report,
        // and it is passed over without a log line.
        if (problem.isNotEmpty())
            logFolderRefused(problem);
        return;
    }
    // The folder is removed by its name inside the opened parent, not by its full path, so the
    // parent that was checked is the one changed.
    if (const int error = norvik::files::removeEntryAt(parent.get(), folder.getFileName().toRawUTF8()); error != 0)
        logFolderRefused("cannot empty " + folder.getFullPathName() + ": " + norvik::files::errorText(error));
}
