#pragma once

#include "ui/KalvostarLookAndFeel.h"
#include "views/shell/LogindSleepWatcher.h"
#include "views/shell/NorvikAppWindow.h"
#include "views/shell/QuitSignals.h"
#include "views/shell/SingleInstance.h"
#include "views/shell/SleepWake.h"

namespace norvik::sim
{
class SimulatedUnitsSetup;
}

// The program's JUCE application object: moves the file logger into the
// program's log folder, installs the look-and-feel, keeps a second copy from
// running, makes the main window and takes everything down in order.
class KalvostarApplication : public juce::JUCEApplication
{
public:
    KalvostarApplication();
    ~KalvostarApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    // False as a rule; the rule is kept by our own per-user guard (see SingleInstance.h).
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    // System sleep and wake, forwarded to the main view once each. JUCE does
    // not call them on Linux: logind's sleep signal does (LogindSleepWatcher).
    void suspended() override;
    void resumed() override;

    NorvikAppWindow* getMainWindow() { return mainWindow.get(); }

    // The text shown when the program's folder cannot be used, and so the
    // program cannot run: which folder, and why.
    static juce::String unusableFolderText(const juce::File& folder, const juce::String& problem);

protected:
    // The one place where the main window is made.
    virtual std::unique_ptr<NorvikAppWindow> createMainWindow();

private:
    SleepWakeListener* sleepWakeTarget();
    // Says on stderr, and in a message box when there is a display, that the
    // folder cannot be used; the program then ends with status 1.
    void endForUnusableFolder(const juce::String& problem);

    // Without hardware: simulated units, started before the main view looks
    // for units and ended after it (declared first, so they die last).
    std::unique_ptr<norvik::sim::SimulatedUnitsSetup> simulatedUnits;
    std::unique_ptr<NorvikAppWindow> mainWindow;
    std::unique_ptr<KalvostarLookAndFeel> lookAndFeel;
    UserInterProcessLock instanceLock;
    bool instanceLockHeld = false;
    SingleInstanceGuard singleInstance;
    SleepWakeGate sleepWake;
    std::unique_ptr<LogindSleepWatcher> sleepWatcher;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
};
