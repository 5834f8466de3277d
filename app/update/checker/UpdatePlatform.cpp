#include "update/checker/UpdatePlatform.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr int chunkBytes = 64 * 1024;

// A GET through JUCE's web stream.
class WebDownloadSource : public IDownloadSource
{
public:
    explicit WebDownloadSource(const juce::URL& link) : stream(link, false) {}

    bool open() override
    {
        if (!stream.connect(nullptr))
            return false;
        status = stream.getStatusCode();
        length = stream.getTotalLength();
        return true;
    }

    int statusCode() const override { return status; }
    juce::int64 totalLength() const override { return length; }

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
};
} // namespace

BoundedDownloadTask::BoundedDownloadTask(std::unique_ptr<IDownloadSource> from, const juce::File& target,
                                         juce::int64 limit, juce::URL::DownloadTaskListener* hearer)
    : source(std::move(from)), partial(partialFileOf(target)), maxBytes(limit), listener(hearer),
      worker("UpdateDownload", [this](norvik::WorkerThread& self) { run(self); })
{
    targetLocation = target;
    worker.start();
}

BoundedDownloadTask::~BoundedDownloadTask()
{
    worker.signalStop();
    source->cancel();
    worker.stop();
}

juce::File BoundedDownloadTask::partialFileOf(const juce::File& target)
{
    return target.getSiblingFile(target.getFileName() + ".part");
}

void BoundedDownloadTask::run(norvik::WorkerThread& self)
{
    bool ok = false;
    try
    {
        ok = transfer(self);
    }
    catch (const std::exception&)
    {
        ok = false;
    }
    // Whatever is still on its way is not wanted.
    source->cancel();
    if (!ok)
        partial.deleteFile();

    error = !ok;
    finished = true;
    if (listener != nullptr && !self.shouldStop())
        listener->finished(this, ok);
}

bool BoundedDownloadTask::transfer(norvik::WorkerThread& self)
{
    if (!source->open() || self.shouldStop())
        return false;
    httpCode = source->statusCode();
    contentLength = source->totalLength();
    if (contentLength > maxBytes)
        return false;

    partial.deleteFile();
    {
        juce::FileOutputStream out(partial);
        if (!out.openedOk())
            return false;

        juce::HeapBlock<char> buffer(chunkBytes);
        for (;;)
        {
            if (listener != nullptr)
                listener->progress(this, downloaded, contentLength);
            const int got = source->read(buffer.get(), chunkBytes);
            if (got < 0 || self.shouldStop())
                return false;
            if (got == 0)
                break;
            // No real installer or firmware file comes near the bound.
            if (downloaded + got > maxBytes)
                return false;
            if (!out.write(buffer.get(), static_cast<size_t>(got)))
                return false;
            downloaded += got;
        }
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (contentLength >= 0 && downloaded != contentLength)
        return false;

    const auto target = getTargetLocation();
    return (!target.exists() || target.deleteFile()) && partial.moveFileTo(target);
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
    static SystemUpdatePlatform platform;
    return platform;
}
