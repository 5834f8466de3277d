#include "update-platform/RecordingUpdatePlatform.h"

#include <cpprest/http_client.h>

#include <condition_variable>
#include <optional>

namespace norvik::testing
{
namespace
{
// A GET over cpprest, which trusts the run's test authority. Each read may
// wait a while first, to watch a download in progress.
class LoopbackDownloadSource : public IDownloadSource
{
public:
    LoopbackDownloadSource(const juce::URL& link, std::chrono::milliseconds delay)
        : url(link.toString(true).toStdString()), readDelay(delay)
    {
    }

    ~LoopbackDownloadSource() override { cancel(); }

    bool open() override
    {
        try
        {
            client.emplace(url);
            const auto response = client->request(web::http::methods::GET, cancellation.get_token()).get();
            status = response.status_code();
            if (response.headers().has(web::http::header_names::content_length))
                length = static_cast<juce::int64>(response.headers().content_length());
            body = response.body();
            return true;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    int statusCode() const override { return status; }
    juce::int64 totalLength() const override { return length; }

    int read(char* buffer, int size) override
    {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, readDelay, [this] { return cancelled; }))
                return -1;
        }
        try
        {
            return static_cast<int>(
                body.streambuf().getn(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(size)).get());
        }
        catch (const std::exception&)
        {
            return -1;
        }
    }

    void cancel() override
    {
        {
            const std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
        cancellation.cancel();
    }

private:
    const std::string url;
    const std::chrono::milliseconds readDelay;
    pplx::cancellation_token_source cancellation;
    std::optional<web::http::client::http_client> client;
    concurrency::streams::istream body;
    int status = 0;
    juce::int64 length = -1;

    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
};
} // namespace

std::unique_ptr<IDownloadSource> RecordingUpdatePlatform::openDownload(const juce::URL& link)
{
    {
        const std::lock_guard lock(mutex);
        downloads.push_back(link);
    }
    if (link.isEmpty())
        return nullptr;
    return std::make_unique<LoopbackDownloadSource>(link, chunkDelay);
}

bool RecordingUpdatePlatform::startInstaller(const juce::File& installer)
{
    const std::lock_guard lock(mutex);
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
