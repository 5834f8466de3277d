/*
 * Two sources drive one tick: display frames and the owner's timer. A start arms just the timer;
 * the first permitted frame then sets onFrames and slows the timer to a watchdog. When the
 * watchdog finds the last frame too old, it restores the period and ticks itself.
 */
#include "ui/NVFramePacer.h"

#include <algorithm>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

NVFramePacer::NVFramePacer(juce::Component& owner, juce::Timer& ownersTimer, Tick onTick)
    : timer(ownersTimer), tick(std::move(onTick)), frames(&owner, [this] { frame(); })
{
}

void NVFramePacer::start(int period) { restart(period, true); }

void NVFramePacer::startOnTimerOnly(int period) { restart(period, false); }

void NVFramePacer::restart(int period, bool onFramesWhenTheyCome)
{
    periodMs = period;
    framesAllowed = onFramesWhenTheyCome;
    onFrames = false;
    timer.startTimer(period);
}

void NVFramePacer::stop()
{
    framesAllowed = false;
    onFrames = false;
    timer.stopTimer();
}

void NVFramePacer::frame()
{
    if (!framesAllowed)
        return;
    const double now = nowMs();
    if (lastFrameMs > 0.0)
        frameIntervalMs = std::min(now - lastFrameMs, double(periodMs));
    lastFrameMs = now;
    if (!onFrames)
    {
        onFrames = true;
        timer.startTimer(frameWatchdogMs);
    }
    // With a 16 ms period and frames 10 ms apart the threshold is 11 ms: the frame at 10 ms is
    // skipped, the one at 20 ms ticks.
    if (now - lastTickMs < double(periodMs) - frameIntervalMs / 2.0)
        return;
    lastTickMs = now;
    tick();
}

void NVFramePacer::timerFired()
{
    const double now = nowMs();
    if (onFrames)
    {
        if (now - lastFrameMs < frameWatchdogMs)
            return;
        // The frames stopped: the timer ticks again.
        onFrames = false;
        timer.startTimer(periodMs);
    }
    lastTickMs = now;
    tick();
}
