/*
 * Downloads update files into a folder that is already open and carries out the system actions an
 * update needs. BoundedDownloadTask pulls bytes from an IDownloadSource on its worker thread,
 * while a second thread cancels that source when nothing arrives for too long.
 * RedirectFollowingSource is itself such a source and swaps in a new one for each hop. The body is
 * written under a partial name and renamed only after its length was checked. Since cancel comes
 * from other threads, the blocking calls on a source are made without holding a lock.
 */
#include "update/checker/UpdatePlatform.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int chunkBytes = 64 * 1024;

// A GET through JUCE's web stream.
class WebDownloadSource : public IDownloadSource
{
public:
    // Redirects are the caller's to follow, each checked.
    explicit WebDownloadSource(const juce::URL& link) : stream(link, false) { stream.withNumRedirectsToFollow(0); }

    bool open() override
    {
        if (!stream.connect(nullptr))
            return false;
        // Copied once here, so the getters answer from plain fields and leave the stream alone.
        status = stream.getStatusCode();
        length = stream.getTotalLength();
        // A Location that JUCE's reader misses (as the answer's first header)
        // leaves the redirect unfollowed: the download fails, nothing worse.
        where = stream.getResponseHeaders().getValue("Location", {});
        return true;
    }

    int statusCode() const override { return status; }
    juce::int64 totalLength() const override { return length; }
    juce::String location() const override { return where; }

    int read(char* buffer, int size) override
    {
        if (stream.isError())
            return -1;
        if (stream.isExhausted())
            return 0;
        const int got = stream.read(buffer, size);
        // A read that brings nothing before the end timed out or broke off.
        if (got < 0 || stream.isError() || (got == 0 && !stream.isExhausted()))
            return -1;
        return got;
    }

    void cancel() override { stream.cancel(); }

private:
    juce::WebInputStream stream;
    int status = 0;
    juce::int64 length = -1;
    juce::String where;
};
} // namespace

RedirectFollowingSource::RedirectFollowingSource(IUpdatePlatform& platformToUse, juce::URL firstLink,
                                                 std::unique_ptr<IDownloadSource> first)
    : platform(platformToUse), link(std::move(firstLink)), current(std::move(first))
{
}

namespace
{
juce::URL resolveLocation(const juce::URL& base, const juce::String& where)
{
    if (where.contains("://"))
        return juce::URL(where);
    if (where.startsWith("/"))
        return juce::URL(base.getScheme() + "://" + base.getDomain() +
                         (base.getPort() != 0 ? ":" + juce::String(base.getPort()) : juce::String()) + where);
    return base.getParentURL().getChildURL(where);
}
} // namespace

bool RedirectFollowingSource::open()
{
    // Counts the hops already followed: 0 to 4 allow one more, so a fifth redirect is followed and
    // a sixth fails the open.
    for (int redirects = 0;; ++redirects)
    {
        std::shared_ptr<IDownloadSource> source;
        {
            const std::lock_guard guard(lock);
            source = current;
        }
        // Waits outside the lock, or cancel could not reach the source to end the wait. The shared
        // pointer keeps the source alive meanwhile.
        if (cancelled || !source->open())
            return false;
        const int status = source->statusCode();
        const auto where = source->location();
        // True only says that a final answer came, even a 404 or a redirect without a Location;
        // the caller must judge the status.
        if (status < 300 || status >= 400 || status == 304 || where.isEmpty())
            return true;

        // A link checked to be HTTPS must stay so all the way.
        const auto next = resolveLocation(link, where);
        if (redirects >= maxRedirects || !next.getScheme().equalsIgnoreCase("https"))
            return false;
        auto opened = platform.openDownload(next);
        if (opened == nullptr)
            return false;
        source->cancel();
        const std::lock_guard guard(lock);
        // Checked under the lock that guards the swap: either cancel set its flag before this and
        // the new source is dropped, or cancel gets the lock later and cancels the new source.
        if (cancelled)
            return false;
        current = std::move(opened);
        link = next;
    }
}

int RedirectFollowingSource::statusCode() const
{
    const std::lock_guard guard(lock);
    return current->statusCode();
}

juce::int64 RedirectFollowingSource::totalLength() const
{
    const std::lock_guard guard(lock);
    return current->totalLength();
}

juce::String RedirectFollowingSource::location() const
{
    const std::lock_guard guard(lock);
    return current->location();
}

int RedirectFollowingSource::read(char* buffer, int size)
{
    std::shared_ptr<IDownloadSource> source;
    {
        const std::lock_guard guard(lock);
        source = current;
    }
    return source->read(buffer, size);
}

void RedirectFollowingSource::cancel()
{
    // Set before the lock is taken, so that open cannot swap in a fresh source unnoticed after the
    // old one was cancelled.
    cancelled = true;
    const std::lock_guard guard(lock);
    current->cancel();
}

BoundedDownloadTask::BoundedDownloadTask(std::unique_ptr<IDownloadSource> from, norvik::files::FileHandle openFolder,
                                         const juce::File& target, juce::int64 limit, std::chrono::milliseconds stall,
                                         juce::URL::DownloadTaskListener* hearer)
    : source(std::move(from)), folder(std::move(openFolder)), targetName(target.getFileName().toStdString()),
      partialName(partialFileOf(target).getFileName().toStdString()), maxBytes(limit), stallLimit(stall),
      listener(hearer), lastHeard(std::chrono::steady_clock::now().time_since_epoch().count()),
      watchdog("UpdateDownloadWatch", [this](norvik::WorkerThread& self) { watch(self); }),
      worker("UpdateDownload", [this](norvik::WorkerThread& self) { run(self); })
{
    targetLocation = target;
    // Both threads use this object at once, so they start only when all the other members are set.
    watchdog.start();
    worker.start();
}

BoundedDownloadTask::~BoundedDownloadTask()
{
    // The stop is signalled before the cancel, so when the cancel breaks off a read, run already
    // sees the stop and leaves the listener alone. The worker is joined before the watchdog is
    // stopped here, because run stops the watchdog too.
    worker.signalStop();
    source->cancel();
    worker.stop();
    watchdog.stop();
}

juce::File BoundedDownloadTask::partialFileOf(const juce::File& target)
{
    return target.getSiblingFile(target.getFileName() + ".part");
}

void BoundedDownloadTask::heardFromSource() { lastHeard = std::chrono::steady_clock::now().time_since_epoch().count(); }

void BoundedDownloadTask::watch(norvik::WorkerThread& self)
{
    // Ten looks per stall limit, kept between 10 ms and 1 s: a limit of 30 s gives 3 s, cut to 1
    // s, and one of 50 ms gives 5 ms, raised to 10 ms.
    const auto step = std::clamp(stallLimit / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    while (self.waitFor(step))
    {
        const auto heard = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastHeard.load()));
        if (std::chrono::steady_clock::now() - heard >= stallLimit)
        {
            // The waiting open or read returns with a failure.
            source->cancel();
            return;
        }
    }
}

void BoundedDownloadTask::run(norvik::WorkerThread& self)
{
    bool ok = false;
    try
    {
        // An exception from the transfer counts as a failed download, so the clean-up and the
        // report below still happen.
        ok = transfer(self);
    }
    catch (const std::exception&)
    {
        ok = false;
    }
    watchdog.stop();
    // Whatever is still on its way is not wanted.
    source->cancel();
    // After a success the partial name is already gone through the rename; after a failure nothing
    // may stay under it.
    if (!ok && folder.isOpen())
        ::unlinkat(folder.get(), partialName.c_str(), 0);

    // Set before the listener is called, so that it finds the task finished.
    error = !ok;
    finished = true;
    if (listener != nullptr && !self.shouldStop())
        listener->finished(this, ok);
}

bool BoundedDownloadTask::transfer(norvik::WorkerThread& self)
{
    if (!folder.isOpen() || !source->open() || self.shouldStop())
        return false;
    // The stall clock has run since construction, so the whole open, redirects included, shares
    // one limit. The body starts with a new one.
    heardFromSource();
    httpCode = source->statusCode();
    contentLength = source->totalLength();
    // An announced length over the bound is refused before a byte is written. An unknown length
    // (-1) passes here and is held to the bound in writeInto.
    if (httpCode < 200 || httpCode >= 300 || contentLength > maxBytes)
        return false;

    // A file of that name is ours (the folder is) and goes first.
    ::unlinkat(folder.get(), partialName.c_str(), 0);
    // O_EXCL makes the open fail if the name exists again after the unlink, so the bytes go into a
    // new file, and 0600 keeps it to this user.
    const norvik::files::FileHandle out(
        ::openat(folder.get(), partialName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen() || !writeInto(out.get(), self))
        return false;
    // A body that ends early can look like a normal end to the reader; only the announced length
    // shows it.
    if (contentLength >= 0 && downloaded != contentLength)
        return false;

    // Checked in the file written, not found again by name.
    struct stat written = {};
    if (::fstat(out.get(), &written) != 0 || written.st_size != downloaded || downloaded <= 0)
        return false;
    // Both names are in the same open folder, so target appears in one step with its full content.
    return ::renameat(folder.get(), partialName.c_str(), folder.get(), targetName.c_str()) == 0;
}

bool BoundedDownloadTask::writeInto(int fd, norvik::WorkerThread& self)
{
    juce::HeapBlock<char> buffer(chunkBytes);
    for (;;)
    {
        // Reported before each read, so the listener first hears 0 and, after the last chunk, the
        // full count: 100000 bytes read in full chunks give 0, 65536 and 100000.
        if (listener != nullptr)
            listener->progress(this, downloaded, contentLength);
        const int got = source->read(buffer.get(), chunkBytes);
        if (got < 0 || self.shouldStop())
            return false;
        if (got == 0)
            return true;
        heardFromSource();
        // No real installer or firmware file comes near the bound.
        if (downloaded + got > maxBytes)
            return false;
        if (norvik::files::writeAll(fd, buffer.get(), static_cast<size_t>(got)) != 0)
            return false;
        downloaded += got;
    }
}

std::unique_ptr<IDownloadSource> SystemUpdatePlatform::openDownload(const juce::URL& link)
{
    if (link.isEmpty())
        return nullptr;
    return std::make_unique<WebDownloadSource>(link);
}

bool SystemUpdatePlatform::startInstaller(const juce::File& installer) { return installer.startAsProcess(); }

void SystemUpdatePlatform::quitApplication()
{
    // Without a JUCE application the dispatch loop is stopped instead, and without a message
    // manager nothing is done.
    if (juce::JUCEApplicationBase::getInstance() != nullptr)
        juce::JUCEApplicationBase::quit();
    else if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->stopDispatchLoop();
}

bool SystemUpdatePlatform::openInBrowser(const juce::URL& page) { return page.launchInDefaultBrowser(); }

void SystemUpdatePlatform::showMessage(const juce::String& title, const juce::String& text)
{
    if (messageHandler)
        messageHandler(title, text);
    else
        juce::Logger::writeToLog(title + ": " + text);
}

SystemUpdatePlatform& systemUpdatePlatform()
{
    // Built on the first call and kept until the process ends, so an installed messageHandler
    // serves later callers too.
    static SystemUpdatePlatform platform;
    return platform;
}
