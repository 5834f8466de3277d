#pragma once

#include "update/checker/UpdatePlatform.h"

#include <mutex>
#include <vector>

namespace norvik::testing
{

// The update road's platform in tests: download answers over a small HTTPS
// client of its own (which trusts the run's test authority), installer
// starts, quits, browser pages and messages recorded instead of done.
class RecordingUpdatePlatform : public IUpdatePlatform
{
public:
    struct Message
    {
        juce::String title;
        juce::String text;
    };

    std::unique_ptr<IDownloadSource> openDownload(const juce::URL& link) override;
    bool startInstaller(const juce::File& installer) override;
    void quitApplication() override;
    bool openInBrowser(const juce::URL& page) override;
    void showMessage(const juce::String& title, const juce::String& text) override;

    // What startInstaller answers.
    bool installerStarts = true;
    // Extra time each download read takes, to watch a download in progress.
    std::chrono::milliseconds chunkDelay{0};

    std::vector<juce::File> installersStarted() const;
    int quits() const;
    std::vector<juce::URL> pagesOpened() const;
    std::vector<Message> messages() const;
    std::vector<juce::URL> downloadsStarted() const;

private:
    mutable std::mutex mutex;
    std::vector<juce::File> installers;
    int quitCount = 0;
    std::vector<juce::URL> pages;
    std::vector<Message> shown;
    std::vector<juce::URL> downloads;
};

} // namespace norvik::testing
