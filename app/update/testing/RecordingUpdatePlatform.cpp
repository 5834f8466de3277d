/*
 * Stands in for the update platform in tests: installer starts, quits, opened pages and messages
 * are only written down under one mutex, and the accessors hand out copies. Downloads are real
 * transfers, though: startDownload() notes the link and returns a task that fetches it on its own
 * thread, writes the file in chunks and reports to the listener. The listener must outlive the
 * task, whose deletion ends that thread.
 */
#include "RecordingUpdatePlatform.h"

#include "norvik/WorkerThread.h"

#include <cpprest/http_client.h>

#include <thread>

namespace norvik::testing
{
namespace
{
// A download task like JUCE's: its own thread, progress while it writes, one
// end report, the answer's status code; stopped and joined when deleted.
class LoopbackDownloadTask : public juce::URL::DownloadTask
{
public:
    LoopbackDownloadTask(const juce::URL& link, const juce::File& file, juce::URL::DownloadTaskListener* hearer,
                         std::chrono::milliseconds delay)
        : url(link.toString(true).toStdString()), listener(hearer), chunkDelay(delay),
          worker("LoopbackDownload", [this](norvik::WorkerThread& self) { run(self); })
    {
        // Set before the worker starts, since run() opens this file on the other thread.
        targetLocation = file;
        worker.start();
    }

    // The thread is stopped while the object is still whole, because run() writes the base's
    // fields and passes this to the listener.
    ~LoopbackDownloadTask() override { worker.stop(); }

private:
    void run(norvik::WorkerThread& self)
    {
        bool ok = false;
        try
        {
            web::http::client::http_client client(url);
            const auto response = client.request(web::http::methods::GET).get();
            httpCode = response.status_code();
            // The whole body is in memory before the first write, so the progress below follows
            // the writing to disk, not the network. The status code is kept for the caller but
            // does not decide success.
            const auto body = response.extract_vector().get();
            contentLength = static_cast<juce::int64>(body.size());

            juce::FileOutputStream out(targetLocation);
            ok = out.openedOk();
            constexpr size_t chunk = 64 * 1024;
            for (size_t at = 0; ok && at < body.size(); at += chunk)
            {
                // Reported before each chunk is written, so the first report says 0 and the full
                // size is not reported: a body of 102400 bytes gives 0, then 65536.
                if (listener != nullptr)
                    listener->progress(this, downloaded, contentLength);
                // With a zero delay the result of the wait is ignored and shouldStop() alone
                // decides. Returning here leaves finished unset and gives the listener no end
                // report.
                if (!self.waitFor(chunkDelay) && chunkDelay.count() > 0)
                    return;
                if (self.shouldStop())
                    return;
                const auto n = std::min(chunk, body.size() - at);
                ok = out.write(body.data() + at, n);
                downloaded += static_cast<juce::int64>(n);
            }
        }
        catch (const std::exception&)
        {
            ok = false;
        }
        // Both fields are settled before the listener hears of the end. A stop requested by now
        // suppresses the call.
        error = !ok;
        finished = true;
        if (listener != nullptr && !self.shouldStop())
            listener->finished(this, ok);
    }

    const std::string url;
    juce::URL::DownloadTaskListener* const listener;
    const std::chrono::milliseconds chunkDelay;
    // Declared last, so that the link, listener and delay which run() reads are built before it.
    norvik::WorkerThread worker;
};
} // namespace

std::unique_ptr<juce::URL::DownloadTask>
RecordingUpdatePlatform::startDownload(const juce::URL& link, const juce::File& target,
                                       juce::URL::DownloadTaskListener* listener)
{
    {
        const std::lock_guard lock(mutex);
        // Noted before the link is checked, so an empty link is recorded too, though no task is
        // made for it.
        downloads.push_back(link);
    }
    if (link.isEmpty())
        return nullptr;
    return std::make_unique<LoopbackDownloadTask>(link, target, listener, chunkDelay);
}

bool RecordingUpdatePlatform::startInstaller(const juce::File& installer)
{
    const std::lock_guard lock(mutex);
    // The attempt is recorded even when installerStarts makes it report failure.
    installers.push_back(installer);
    return installerStarts;
}

void RecordingUpdatePlatform::quitApplication()
{
    const std::lock_guard lock(mutex);
    ++quitCount;
}

bool RecordingUpdatePlatform::openInBrowser(const juce::URL& page)
{
    const std::lock_guard lock(mutex);
    pages.push_back(page);
    return true;
}

void RecordingUpdatePlatform::showMessage(const juce::String& title, const juce::String& text)
{
    const std::lock_guard lock(mutex);
    shown.push_back({title, text});
}

std::vector<juce::File> RecordingUpdatePlatform::installersStarted() const
{
    const std::lock_guard lock(mutex);
    return installers;
}

int RecordingUpdatePlatform::quits() const
{
    const std::lock_guard lock(mutex);
    return quitCount;
}

std::vector<juce::URL> RecordingUpdatePlatform::pagesOpened() const
{
    const std::lock_guard lock(mutex);
    return pages;
}

std::vector<RecordingUpdatePlatform::Message> RecordingUpdatePlatform::messages() const
{
    const std::lock_guard lock(mutex);
    return shown;
}

std::vector<juce::URL> RecordingUpdatePlatform::downloadsStarted() const
{
    const std::lock_guard lock(mutex);
    return downloads;
}

} // namespace norvik::testing
