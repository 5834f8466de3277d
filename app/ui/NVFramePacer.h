#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Runs a tick about every period on the message thread. While the owner's
// window has frames, the ticks ride on them: JUCE wakes the message thread
// (and its timer thread) for every frame anyway, and a timer of our own
// would wake both once more each period. Without frames (no window, a
// platform without them) the owner's juce::Timer runs the ticks; while the
// frames come, that timer only checks now and then that they still do.
class NVFramePacer
{
public:
    using Tick = std::function<void()>;

    // The timer is the owner's; its callback must call timerFired().
    NVFramePacer(juce::Component& owner, juce::Timer& timer, Tick tick);

    // Ticks every periodMs, on frames while they come. A frame ticks when a
    // period less half a frame has passed, so ticks are never further apart
    // than a period and a half (60 Hz: every frame; 100 Hz: every other).
    void start(int periodMs);
    // Ticks on the timer only (a hidden window: its pace is the timer's).
    void startOnTimerOnly(int periodMs);
    // No more ticks, from frames or the timer.
    void stop();
    void timerFired();

    bool isOnFrames() const { return onFrames; }

    // How long frames may stay away before the timer takes the ticks back.
    static constexpr int frameWatchdogMs = 500;

private:
    void restart(int periodMs, bool onFramesWhenTheyCome);
    void frame();

    juce::Timer& timer;
    Tick tick;
    int periodMs = 0;
    bool framesAllowed = false;
    bool onFrames = false;
    double lastFrameMs = 0.0;
    double frameIntervalMs = 0.0;
    double lastTickMs = 0.0;
    // Last: it goes first, before anything its callback uses.
    juce::VBlankAttachment frames;
};
