#pragma once

#include <juce_core/juce_core.h>

#include <exception>

namespace norvik::kalvostar
{

// Calls a listener from a thread that reports: whatever the listener throws is
// written with `log` and goes no further, so that thread goes on.
template <typename Listener, typename Call>
void tellListener(Listener* listener, const char* operation, void (*log)(const juce::String&), Call&& call)
{
    if (listener == nullptr)
        return;
    try
    {
        call(*listener);
    }
    catch (const std::exception& e)
    {
        log(juce::String("listener's ") + operation + " threw: " + e.what());
    }
    catch (...)
    {
        log(juce::String("listener's ") + operation + " threw an unknown exception");
    }
}

} // namespace norvik::kalvostar
