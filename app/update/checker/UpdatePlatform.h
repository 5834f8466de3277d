#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// What the update road asks of the system: file downloads, starting the
// installer, quitting, opening a web page and showing a message. Tests put a
// recording stand-in in its place.
class IUpdatePlatform
{
public:
    virtual ~IUpdatePlatform() = default;

    // Starts downloading link into target; progress and the end reach the
    // listener on the download's own thread. Null when nothing was started.
    virtual std::unique_ptr<juce::URL::DownloadTask> startDownload(const juce::URL& link, const juce::File& target,
                                                                   juce::URL::DownloadTaskListener* listener) = 0;
    // Opens the file through the system shell; false when it could not be started.
    virtual bool startInstaller(const juce::File& installer) = 0;
    // Ends the message loop; the normal shutdown follows.
    virtual void quitApplication() = 0;
    virtual bool openInBrowser(const juce::URL& page) = 0;
    // A message with a single "Close" button.
    virtual void showMessage(const juce::String& title, const juce::String& text) = 0;
};

// The real system: JUCE's URL download, File::startAsProcess, the JUCE
// application's quit and the default browser. Messages go to the handler the
// window's owner installs (the program's own message box); until then they
// are only logged.
class SystemUpdatePlatform : public IUpdatePlatform
{
public:
    std::unique_ptr<juce::URL::DownloadTask> startDownload(const juce::URL& link, const juce::File& target,
                                                           juce::URL::DownloadTaskListener* listener) override;
    bool startInstaller(const juce::File& installer) override;
    void quitApplication() override;
    bool openInBrowser(const juce::URL& page) override;
    void showMessage(const juce::String& title, const juce::String& text) override;

    std::function<void(const juce::String& title, const juce::String& text)> messageHandler;
};

// The process's one system platform.
SystemUpdatePlatform& systemUpdatePlatform();
