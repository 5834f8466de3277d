#include "checker/UpdatePlatform.h"

#include <juce_events/juce_events.h>

std::unique_ptr<juce::URL::DownloadTask> SystemUpdatePlatform::startDownload(const juce::URL& link,
                                                                             const juce::File& target,
                                                                             juce::URL::DownloadTaskListener* listener)
{
    const auto options = juce::URL::DownloadTaskOptions().withListener(listener).withUsePost(false);
    // JUCE's download call is not const.
    auto source = link;
    return source.downloadToFile(target, options);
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
