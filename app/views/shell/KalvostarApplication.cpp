#include "views/shell/KalvostarApplication.h"

#include "files/KVPersistanceSettingsHandler.h"
#include "files/LogFileWriter.h"
#include "update/ProductFolder.h"
#include "views/MainWindow.h"
#include "views/main/simulated/SimulatedUnitsSetup.h"
#include "views/shell/InstanceSettings.h"

KalvostarApplication::KalvostarApplication()
    : instanceLock(defaultInstanceFolder(), applicationInstanceGuid()),
      singleInstance(defaultInstanceFolder(), "NORVIK " + getProductFolderName(true))
{
}

KalvostarApplication::~KalvostarApplication() = default;

const juce::String KalvostarApplication::getApplicationName() { return "NORVIK " + getProductFolderName(true); }

const juce::String KalvostarApplication::getApplicationVersion() { return "1.0.0"; }

bool KalvostarApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own rule would lock one machine-wide file; ours runs first thing in initialise.
    return true;
}

void KalvostarApplication::initialise(const juce::String& commandLine)
{
    // A second copy hands its command line to the running one and ends before
    // anything else: no view, no scan, no file.
    const bool first = singleInstance.claimOrHandOver(
        commandLine,
        [](const juce::String& forwarded)
        {
            juce::MessageManager::callAsync(
                [forwarded]
                {
                    if (auto* app = dynamic_cast<KalvostarApplication*>(juce::JUCEApplicationBase::getInstance()))
                        app->anotherInstanceStarted(forwarded);
                });
        });
    if (!first)
    {
        quit();
        return;
    }

    instanceLockHeld = instanceLock.enter(0);
    if (!instanceLockHeld && commandLine != applicationInstanceGuid())
    {
        quit();
        return;
    }

    if (auto* logger = LogFileWriter::getInstance())
        logger->setDirectory(getSettingsFilePath().getParentDirectory().getChildFile("Logs"));

    KalvostarLookAndFeel::listOnlyTheProgramsFonts();
    lookAndFeel = std::make_unique<KalvostarLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    // Units to talk to when no USB driver is there (or NORVIK_SIMULATED_UNITS=1).
    simulatedUnits = norvik::sim::SimulatedUnitsSetup::startIfWanted();
    if (simulatedUnits != nullptr)
        simulatedUnits->markHeadphonesForAutoConnect();

    mainWindow = createMainWindow();

    sleepWatcher = std::make_unique<LogindSleepWatcher>(
        [](bool goingToSleep)
        {
            juce::MessageManager::callAsync(
                [goingToSleep]
                {
                    if (auto* app = dynamic_cast<KalvostarApplication*>(juce::JUCEApplicationBase::getInstance()))
                        goingToSleep ? app->suspended() : app->resumed();
                });
        });
    if (!sleepWatcher->isWatching())
        if (auto* logger = LogFileWriter::getInstance())
            logger->writeLine("System sleep and wake are not watched: " + juce::String(sleepWatcher->getProblem()));
}

std::unique_ptr<NorvikAppWindow> KalvostarApplication::createMainWindow()
{
    return std::make_unique<MainWindow>(getApplicationName());
}

void KalvostarApplication::shutdown()
{
    sleepWatcher.reset();
    singleInstance.stopListening();
    if (instanceLockHeld)
    {
        instanceLock.exit();
        instanceLockHeld = false;
    }
    mainWindow.reset();
    simulatedUnits.reset();
    try
    {
        LogFileWriter::deleteInstance();
    }
    catch (...)
    {
    }
}

void KalvostarApplication::anotherInstanceStarted(const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->hiddenFlag)
        mainWindow->setVisibleAndKeyFocuesd();
}

void KalvostarApplication::systemRequestedQuit() { quit(); }

SleepWakeListener* KalvostarApplication::sleepWakeTarget()
{
    return mainWindow != nullptr ? mainWindow->getSleepWakeListener() : nullptr;
}

void KalvostarApplication::suspended() { sleepWake.goingToSleep(sleepWakeTarget()); }

void KalvostarApplication::resumed() { sleepWake.wokeUp(sleepWakeTarget()); }
