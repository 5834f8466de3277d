// The program's window over simulated units, as the application object makes
// it: simulated units when no USB driver is registered (or with
// NORVIK_SIMULATED_UNITS=1), then the main window. Prints "units in step"
// once both units are attached and have each finished a pass, and "view
// built" once the window and its view exist, for the start-up measurement.

#include "HideOnSignal.h"
#include "norvik/Version.h"
#include "ui/KalvostarLookAndFeel.h"
#include "views/MainWindow.h"
#include "views/main/simulated/SimulatedUnitsSetup.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
class MainViewApp final : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "NORVIK HEADPHONES"; }
    const juce::String getApplicationVersion() override { return norvik::programVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        // As the application object does: the program's look-and-feel is the default one.
        KalvostarLookAndFeel::listOnlyTheProgramsFonts();
        lookAndFeel = std::make_unique<KalvostarLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
        simulated = norvik::sim::SimulatedUnitsSetup::startIfWanted();
        if (simulated != nullptr)
            simulated->markHeadphonesForAutoConnect();
        window = std::make_unique<MainWindow>(getApplicationName());
        hideOnSignal = std::make_unique<HideOnSignal>(
            [this](bool hidden)
            {
                if (hidden)
                    window->hideToTray();
                else
                    window->setVisibleAndKeyFocuesd();
            });
        // The auto-connect manager's first wait runs from here.
        std::printf("view built\n");
        std::fflush(stdout);
        startTimer(20);
    }

    void shutdown() override
    {
        stopTimer();
        if (waiter.joinable())
            waiter.join();
        hideOnSignal.reset();
        window.reset();
        simulated.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void suspended() override
    {
        if (auto* view = window != nullptr ? window->getMainView() : nullptr)
            view->systemGoingToSleep();
    }

    void resumed() override
    {
        if (auto* view = window != nullptr ? window->getMainView() : nullptr)
            view->systemWokeUpFromSleep();
    }

private:
    void timerCallback() override
    {
        auto* view = window->getMainView();
        if (view->lockHeadphones() == nullptr || view->lockTransmitter() == nullptr ||
            !view->getHeadphonesMiddleware().isDeviceThreadRunning() ||
            !view->getTransmitterMiddleware().isDeviceThreadRunning())
            return;
        stopTimer();
        waiter = std::thread(
            [view]
            {
                const bool inStep = view->getHeadphonesMiddleware().waitForTicks(1, 5000) &&
                                    view->getTransmitterMiddleware().waitForTicks(1, 5000);
                std::printf(inStep ? "units in step\n" : "units attached, not in step\n");
                std::fflush(stdout);
            });
    }

    std::unique_ptr<KalvostarLookAndFeel> lookAndFeel;
    std::unique_ptr<norvik::sim::SimulatedUnitsSetup> simulated;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<HideOnSignal> hideOnSignal;
    std::thread waiter;
};
} // namespace

START_JUCE_APPLICATION(MainViewApp)
