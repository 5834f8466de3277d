#pragma once

#include <juce_events/juce_events.h>

namespace norvik::testing
{

// Runs the message loop until the condition holds or the time-out has passed;
// tells whether it holds. For tests whose thread is the message thread.
template <typename Condition>
bool pumpUntil(Condition&& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

} // namespace norvik::testing
