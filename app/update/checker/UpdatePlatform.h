#pragma once

#include "files/FileSystem.h"
#include "norvik/WorkerThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// The answer to one download request, opened and read on the download's own
// thread. A redirect is not followed: it is the answer.
class IDownloadSource
{
public:
    virtual ~IDownloadSource() = default;

    // Waits for the answer's head; false when none came.
    virtual bool open() = 0;
    // After open: the answer's status and the length it announces (-1: none).
    virtual int statusCode() const = 0;
    virtual juce::int64 totalLength() const = 0;
    // After open: the Location header's text (empty when there is none).
    virtual juce::String location() const = 0;
    // Up to size bytes of the body: the count read, 0 at its end, -1 on a failure.
    virtual int read(char* buffer, int size) = 0;
    // From any thread: a waiting open or read returns soon, and no more comes.
    virtual void cancel() = 0;
};

class IUpdatePlatform;

// Follows the redirects of a download, at most maxRedirects of them, each
// resolved against the link that gave it and opened through the platform;
// one that leaves HTTPS (or goes on too long) fails the open.
class RedirectFollowingSource : public IDownloadSource
{
public:
    static constexpr int maxRedirects = 5;

    RedirectFollowingSource(IUpdatePlatform& platform, juce::URL link, std::unique_ptr<IDownloadSource> first);

    bool open() override;
    int statusCode() const override;
    juce::int64 totalLength() const override;
    juce::String location() const override;
    int read(char* buffer, int size) override;
    void cancel() override;

private:
    IUpdatePlatform& platform;
    juce::URL link;
    mutable std::mutex lock;
    std::shared_ptr<IDownloadSource> current;
    std::atomic<bool> cancelled{false};
};

// Downloads a source into target, the file of that name in folder (opened
// by the caller, never found again by name), on a thread of its own. Only a
// 2xx answer is written. It stops with a failure once the body grows past
// maxBytes, or when nothing
// arrived for stallLimit. The bytes go to partialFileOf(target) as they
// arrive, which becomes target only when the body came whole and the written
// file holds all of it: a failed, refused or cancelled download leaves
// neither file. Progress and the end reach the listener on the download's
// thread; the end only when the task was not deleted first. Deleting the
// task cancels and waits.
class BoundedDownloadTask : public juce::URL::DownloadTask
{
public:
    BoundedDownloadTask(std::unique_ptr<IDownloadSource> source, norvik::files::FileHandle folder,
                        const juce::File& target, juce::int64 maxBytes, std::chrono::milliseconds stallLimit,
                        juce::URL::DownloadTaskListener* listener);
    ~BoundedDownloadTask() override;

    static juce::File partialFileOf(const juce::File& target);

private:
    void run(norvik::WorkerThread& self);
    bool transfer(norvik::WorkerThread& self);
    bool writeInto(int fd, norvik::WorkerThread& self);
    void watch(norvik::WorkerThread& self);
    void heardFromSource();

    const std::unique_ptr<IDownloadSource> source;
    const norvik::files::FileHandle folder;
    const std::string targetName;
    const std::string partialName;
    const juce::int64 maxBytes;
    const std::chrono::milliseconds stallLimit;
    juce::URL::DownloadTaskListener* const listener;
    std::atomic<std::chrono::steady_clock::rep> lastHeard;
    norvik::WorkerThread watchdog;
    norvik::WorkerThread worker;
};

// What the update road asks of the system: file downloads, starting the
// installer, quitting, opening a web page and showing a message. Tests put a
// recording stand-in in its place.
class IUpdatePlatform
{
public:
    virtual ~IUpdatePlatform() = default;

    // The answer to a GET of link, not yet opened; null when none can be asked.
    virtual std::unique_ptr<IDownloadSource> openDownload(const juce::URL& link) = 0;
    // Opens the file through the system shell; false when it could not be started.
    virtual bool startInstaller(const juce::File& installer) = 0;
    // Ends the message loop; the normal shutdown follows.
    virtual void quitApplication() = 0;
    virtual bool openInBrowser(const juce::URL& page) = 0;
    // A message with a single "Close" button.
    virtual void showMessage(const juce::String& title, const juce::String& text) = 0;
};

// The real system: JUCE's web streams, File::startAsProcess, the JUCE
// application's quit and the default browser. Messages go to the handler the
// window's owner installs (the program's own message box); until then they
// are only logged.
class SystemUpdatePlatform : public IUpdatePlatform
{
public:
    std::unique_ptr<IDownloadSource> openDownload(const juce::URL& link) override;
    bool startInstaller(const juce::File& installer) override;
    void quitApplication() override;
    bool openInBrowser(const juce::URL& page) override;
    void showMessage(const juce::String& title, const juce::String& text) override;

    std::function<void(const juce::String& title, const juce::String& text)> messageHandler;
};

// The process's one system platform.
SystemUpdatePlatform& systemUpdatePlatform();
