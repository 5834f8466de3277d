/*
 * Plays a unit for the dialog tests: it answers from members the test sets and keeps the commands
 * it gets as strings in one list. A reset runs on the dialog's background thread while the test
 * reads on its own, so a mutex guards that list. With holdReset set, factoryReset stops until
 * releaseReset is signalled.
 */
#pragma once

#include "views/dialogs/DialogUnit.h"

#include "message-loop/PumpUntil.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A unit as the dialogs see it: answers set by the test, every call recorded.
struct FakeDialogUnit : IDialogUnit
{
    // The two connection questions leave no record, so callList stays empty however often a dialog
    // asks.
    bool isDeviceConnected() override { return connected; }
    bool isDeviceConnectedViaUSB() override { return connected && onUsb; }
    std::string identify() override
    {
        record("identify");
        return identifyAnswer;
    }
    void identifyOff() override { record("identifyOff"); }
    bool setUwbConfig(const std::string& config) override
    {
        // Recorded even when refused, so tests can count attempts.
        record("setUwbConfig " + config);
        return acceptConfig;
    }
    int factoryReset() override
    {
        {
            // The inner scope frees the mutex before record locks it again; it is not recursive.
            const std::lock_guard guard(lock);
            resetOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            resetHeldMessageManagerLock = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        }
        record("factoryReset");
        if (holdReset)
            releaseReset.wait(-1);
        return resetResult;
    }
    void reportPowerOff() override { record("reportPowerOff"); }

    std::vector<std::string> callList() const
    {
        const std::lock_guard guard(lock);
        return calls;
    }
    int count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : callList())
            n += c == call ? 1 : 0;
        return n;
    }
    std::vector<std::string> configsWritten() const
    {
        std::vector<std::string> written;
        // The prefix is 13 characters long, so "setUwbConfig [1,2]" gives "[1,2]".
        for (const auto& c : callList())
            if (c.rfind("setUwbConfig ", 0) == 0)
                written.push_back(c.substr(13));
        return written;
    }

    // Back to a connected unit on USB that accepts everything, with no calls recorded.
    void clear()
    {
        // holdReset and releaseReset keep their state.
        const std::lock_guard guard(lock);
        calls.clear();
        connected = true;
        onUsb = true;
        identifyAnswer.clear();
        acceptConfig = true;
        resetResult = 0;
    }

    bool connected = true;
    bool onUsb = true;
    std::string identifyAnswer;
    bool acceptConfig = true;
    std::atomic<int> resetResult{0};
    std::atomic<bool> holdReset{false};
    // Manual reset: once signalled it stays so, and later held resets pass at once.
    juce::WaitableEvent releaseReset{true};
    bool resetOnMessageThread = true;
    bool resetHeldMessageManagerLock = true;

private:
    void record(const std::string& call)
    {
        const std::lock_guard guard(lock);
        calls.push_back(call);
    }

    mutable std::mutex lock;
    std::vector<std::string> calls;
};

using norvik::testing::pumpUntil;

// Draws the given numbers in turn, for a fixed new link configuration.
inline std::function<int()> fixedDraws(std::vector<int> values)
{
    // Copies of the function share this index. Values {5, 7} give 5, 7, 5; the list must not be
    // empty.
    auto index = std::make_shared<std::size_t>(0);
    return [values, index] { return values[(*index)++ % values.size()]; };
}
