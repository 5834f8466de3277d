#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component redrawn at a fixed frame rate, as JUCE's animated component is,
// but whose frame timer runs only while the component is visible: the top
// bar's spinner and alert dot are hidden nearly all the time, and two 50 Hz
// timers ticking for nothing cost the idle program more than all its views.
class NVAnimatedComponent : public juce::Component, private juce::Timer
{
public:
    NVAnimatedComponent() { setOpaque(true); }

    void setFramesPerSecond(int framesPerSecond)
    {
        jassert(framesPerSecond > 0 && framesPerSecond < 1000);
        frameInterval = 1000 / framesPerSecond;
        followVisibility();
    }

    // Frames counted since the component was made.
    int getFrameCounter() const noexcept { return frameCounter; }

    // Called before each frame's repaint.
    virtual void update() {}

    void visibilityChanged() override { followVisibility(); }

private:
    void followVisibility()
    {
        if (isVisible() && frameInterval > 0)
        {
            if (getTimerInterval() != frameInterval)
                startTimer(frameInterval);
        }
        else
            stopTimer();
    }

    void timerCallback() override
    {
        ++frameCounter;
        update();
        repaint();
    }

    int frameInterval = 0;
    int frameCounter = 0;
};
