#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Makes this thread the message thread, so timers and callAsync can be pumped
    // with MessageManager::runDispatchLoopUntil.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
