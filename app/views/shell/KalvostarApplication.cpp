/*
 * Runs the application from start to quit. initialise first decides whether this copy may run,
 * then sets up logging, look and feel, simulated units, the main window and the sleep watcher;
 * shutdown takes these down again. Callbacks from the watchers and from other copies do no work
 * themselves: they post to the message thread, where the application is looked up afresh. Sleep,
 * wake and second-copy events then reach the main window only if it exists.
 */
#include "views/shell/KalvostarApplication.h"

#include "files/KVPersistanceSettingsHandler.h"
#include "files/LogFileWriter.h"
#include "files/ProductFolder.h"
#include "norvik/Version.h"
#include "resources/EmbeddedResources.h"
#include "views/MainWindow.h"
#include "views/main/simulated/SimulatedUnitsSetup.h"
#include "views/shell/InstanceSettings.h"
#include "views/shell/WindowSystem.h"

#include <csignal>
#include <iostream>

namespace
{
const char* signalName(int number)
{
    switch (number)
    {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Gives null when there is no application object or it is of another type, so posted callbacks
// that arrive late can simply do nothing.
KalvostarApplication* runningApplication()
{
    return dynamic_cast<KalvostarApplication*>(juce::JUCEApplicationBase::getInstance());
}
} // namespace

// Both guards use the same folder but different names: the lock goes by the GUID, the hand-over by
// the product name.
KalvostarApplication::KalvostarApplication()
    : instanceLock(defaultInstanceFolder(), applicationInstanceGuid()),
      singleInstance(defaultInstanceFolder(), "NORVIK " + getProductFolderName(true))
{
}

KalvostarApplication::~KalvostarApplication() = default;

const juce::String KalvostarApplication::getApplicationName() { return "NORVIK " + getProductFolderName(true); }

const juce::String KalvostarApplication::getApplicationVersion() { return norvik::programVersion; }

bool KalvostarApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own rule would lock one machine-wide file; ours runs first thing in initialise.
    return true;
}

void KalvostarApplication::initialise(const juce::String& commandLine)
{
    // A logout, `kill` or Ctrl+C quits as the tray's "Quit application" does.
    quitSignalWatcher = std::make_unique<QuitSignalWatcher>(
        [](int signalNumber)
        {
            // Only the number is captured, by value; the rest happens later on the message thread,
            // where quitting and logging belong.
            juce::MessageManager::callAsync(
                [signalNumber]
                {
                    if (auto* app = runningApplication())
                    {
                        // Does not create a log writer just for this line, so a signal that comes
                        // before logging is set up leaves no entry.
                        if (auto* logger = LogFileWriter::getInstanceWithoutCreating())
                            logger->writeLine(juce::String("Quit asked by ") + signalName(signalNumber));
                        app->systemRequestedQuit();
                    }
                });
        });

    // A second copy hands its command line to the running one and ends before
    // anything else: no view, no scan, no file.
    const bool first = singleInstance.claimOrHandOver(commandLine,
                                                      [](const juce::String& forwarded)
                                                      {
                                                          // The command line is copied into the posted call,
                                                          // which runs after this callback has returned.
                                                          juce::MessageManager::callAsync(
                                                              [forwarded]
                                                              {
                                                                  if (auto* app = runningApplication())
                                                                      app->anotherInstanceStarted(forwarded);
                                                              });
                                                      });
    if (!first)
    {
        // An empty problem means that another copy took the command line, so this one quits
        // quietly. Otherwise the folder failed and the user has to be told.
        if (const auto problem = singleInstance.getProblem(); problem.isNotEmpty())
            endForUnusableFolder(problem);
        else
            quit();
        return;
    }

    instanceLockHeld = instanceLock.enter(0);
    // The whole command line must equal the GUID; any extra argument makes the comparison fail. A
    // copy let through this way leaves instanceLockHeld false, so shutdown does not release a lock
    // it never got.
    if (!instanceLockHeld && commandLine != applicationInstanceGuid())
    {
        if (const auto problem = instanceLock.getProblem(); problem.isNotEmpty())
            endForUnusableFolder(problem);
        else
            quit();
        return;
    }

    if (auto* logger = LogFileWriter::getInstance())
        logger->setDirectory(getSettingsFilePath().getParentDirectory().getChildFile("Logs"));
    // What the program's parts say through juce::Logger goes where the user looks.
    LogFileWriter::takeJuceLogLines(true);

    KalvostarLookAndFeel::listOnlyTheProgramsFonts();
    lookAndFeel = std::make_unique<KalvostarLookAndFeel>();
    // JUCE does not take ownership of the default look and feel, so the member has to keep it
    // alive while components use it.
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    // Units to talk to when no USB driver is there (or NORVIK_SIMULATED_UNITS=1).
    simulatedUnits = norvik::sim::SimulatedUnitsSetup::startIfWanted();
    // Null means that no simulated units were started.
    if (simulatedUnits != nullptr)
        simulatedUnits->markHeadphonesForAutoConnect();

    shutDownWhenDisplayIsLost();
    mainWindow = createMainWindow();

    sleepWatcher = std::make_unique<LogindSleepWatcher>(
        [](bool goingToSleep)
        {
            juce::MessageManager::callAsync(
                [goingToSleep]
                {
                    if (auto* app = runningApplication())
                        goingToSleep ? app->suspended() : app->resumed();
                });
        });
    // A missing sleep watch is not fatal: the program runs on and only logs the reason.
    if (!sleepWatcher->isWatching())
        if (auto* logger = LogFileWriter::getInstance())
            logger->writeLine("System sleep and wake are not watched: " + juce::String(sleepWatcher->getProblem()));
}

juce::String KalvostarApplication::unusableFolderText(const juce::File& folder, const juce::String& problem)
{
    return "NORVIK " + getProductFolderName(true) + " cannot start: its folder " + folder.getFullPathName() +
           " cannot be used (" + problem + "). Make it a folder you can write to, then start the program again.";
}

// Reports on stderr and sets exit value 1 in every case, then shows a message box if there is a
// display. Callers must return right after it, since the application keeps running until the box
// is closed.
void KalvostarApplication::endForUnusableFolder(const juce::String& problem)
{
    const auto text = unusableFolderText(defaultInstanceFolder(), problem);
    std::cerr << text << std::endl;
    setApplicationReturnValue(1);
    // Without a display nobody could close a box, and its callback is what would quit.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        quit();
        return;
    }
    // initialise returns before its own look and feel step on this path, so the box needs one made
    // here.
    lookAndFeel = std::make_unique<KalvostarLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, getApplicationName(), text, "OK",
                                           nullptr, juce::ModalCallbackFunction::create([](int) { quit(); }));
}

std::unique_ptr<NorvikAppWindow> KalvostarApplication::createMainWindow()
{
    return std::make_unique<MainWindow>(getApplicationName());
}

// Also has to work after an initialise that returned early, when the window, the units and the
// sleep watcher are still null and the lock may not be held.
void KalvostarApplication::shutdown()
{
    if (wasDisplayLost())
    {
        setApplicationReturnValue(1);
        if (auto* logger = LogFileWriter::getInstanceWithoutCreating())
            logger->writeLine("Quit: the connection to the display was lost");
    }
    // The sources of callbacks go first, so that they post nothing new while the rest is taken
    // down.
    quitSignalWatcher.reset();
    sleepWatcher.reset();
    singleInstance.stopListening();
    if (instanceLockHeld)
    {
        instanceLock.exit();
        instanceLockHeld = false;
    }
    // The window goes before the simulated units, the reverse of their creation. The look and feel
    // is not reset here and so outlives the window.
    mainWindow.reset();
    simulatedUnits.reset();
    releaseEmbeddedTypefaces();
    // JUCE's log lines are detached before the writer is deleted, so a late one is not sent to it.
    LogFileWriter::takeJuceLogLines(false);
    // An exception while the log writer is deleted is swallowed, so it cannot escape from
    // shutdown.
    try
    {
        LogFileWriter::deleteInstance();
    }
    catch (...)
    {
    }
}

// The forwarded command line is ignored. A hidden window is brought back; a visible one, or none
// yet, is left as it is.
void KalvostarApplication::anotherInstanceStarted(const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->hiddenFlag)
        mainWindow->setVisibleAndKeyFocuesd();
}

void KalvostarApplication::systemRequestedQuit() { quit(); }

// Looked up for each event rather than stored, so no pointer outlasts the window. The result may
// be null.
SleepWakeListener* KalvostarApplication::sleepWakeTarget()
{
    return mainWindow != nullptr ? mainWindow->getSleepWakeListener() : nullptr;
}

void KalvostarApplication::suspended() { sleepWake.goingToSleep(sleepWakeTarget()); }

void KalvostarApplication::resumed() { sleepWake.wokeUp(sleepWakeTarget()); }
