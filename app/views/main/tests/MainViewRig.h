#pragma once
// What the tests of the main view over simulated units share: a home folder of
// their own, the message loop pumped until a condition holds, the view's
// parts pointed into that folder, and the fixture that starts the simulated
// units and the window's content over them.

#include "views/MainComponent.h"
#include "views/main/KalvostarMainView.h"
#include "views/main/simulated/SimulatedUnitsSetup.h"

#include "logger/CapturingLogger.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace main_view_rig
{

class TemporaryHome
{
public:
    TemporaryHome()
    {
        folder = juce::File::createTempFile("home");
        folder.createDirectory();
        ::setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", folder.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { folder.deleteRecursively(); }
    juce::File folder;
};

// Pumps the message loop until the condition holds; false after the time-out (only a fault takes that long).
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

inline void pumpFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(ms);
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// The view's files in the folder; update checks go to a closed local port, so
// a test never waits on a network and its checks fail at once.
inline KalvostarMainView::Parts partsIn(const juce::File& folder)
{
    KalvostarMainView::Parts parts;
    parts.settingsFile = folder.getChildFile("Settings.json");
    parts.fwUpdateProcessFile = folder.getChildFile("FWUpdateProcess.json");
    auto options = UpdatesChecker::defaultOptions();
    options.server.baseUrl = "https://127.0.0.1:9/api/v1";
    options.downloadsRoot = folder;
    parts.updateChecker = options;
    return parts;
}

// Closes every small dialog that is still open.
inline void closeAllMessages()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
            window->exitModalState(0);
    pumpFor(50);
}

// A headphones unit and a transmitter found by the real detectors, and the
// window's content over them.
class MainViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setup = norvik::sim::SimulatedUnitsSetup::start();
        ASSERT_NE(setup, nullptr) << "the simulated driver does not load";
        component = std::make_unique<MainComponent>(partsIn(home.folder));
        headphonesKey = setup->headphones->value("mac_ble_adv").value_or("");
        transmitterKey = setup->transmitter->value("mac_ble_adv").value_or("");
        ASSERT_FALSE(headphonesKey.empty());
    }

    void TearDown() override
    {
        closeAllMessages();
        destroyWithin(30);
        setup.reset();
    }

    // Destroys the view; a teardown that hangs ends the test process.
    void destroyWithin(int seconds)
    {
        std::atomic<bool> done{false};
        std::thread watchdog(
            [&done, seconds]
            {
                for (int i = 0; i < seconds * 100 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!done)
                {
                    std::fprintf(stderr, "teardown of the main view hangs\n");
                    std::abort();
                }
            });
        component.reset();
        done = true;
        watchdog.join();
    }

    KalvostarMainView& view() { return component->getMainView(); }

    void attachHeadphones()
    {
        ASSERT_TRUE(pumpUntil([&] { return view().getDeviceManager().hasDevice(headphonesKey); }));
        view().selectHeadphones(headphonesKey);
        ASSERT_TRUE(pumpUntil([&] { return view().lockHeadphones() != nullptr; }));
    }

    TemporaryHome home;
    norvik::testing::CapturingLogger log;
    std::unique_ptr<norvik::sim::SimulatedUnitsSetup> setup;
    std::unique_ptr<MainComponent> component;
    std::string headphonesKey, transmitterKey;
};

} // namespace main_view_rig
