/*
 * Feeds sequences of sleep and wake steps to a SleepWakeGate and compares what reaches a recording
 * listener, one letter per call. Each case gets a fresh gate and recorder, so no sleep carries
 * over to the next.
 */
#include "views/shell/SleepWake.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Recorder : SleepWakeListener
{
    std::string calls;
    void systemGoingToSleep() override { calls += "S"; }
    void systemWokeUpFromSleep() override { calls += "W"; }
};

enum Step
{
    night,
    wake,
    nightWithoutTarget,
    wakeWithoutTarget
};

// The steps without a target hand the gate a null listener, as when no window exists.
void run(SleepWakeGate& gate, Recorder& target, Step step)
{
    switch (step)
    {
    case night:
        gate.goingToSleep(&target);
        break;
    case wake:
        gate.wokeUp(&target);
        break;
    case nightWithoutTarget:
        gate.goingToSleep(nullptr);
        break;
    case wakeWithoutTarget:
        gate.wokeUp(nullptr);
        break;
    }
}
} // namespace

TEST(SleepWakeGate, PassesOnOneWakePerSleep)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::string passedOn;
    };
    // The last two cases differ on purpose: a sleep that reached nobody leaves no wake to pass on,
    // while a wake that reached nobody does not use up the sleep, so the next wake still gets
    // through.
    const Case cases[] = {
        {"one sleep and its wake", {night, wake}, "SW"},
        {"one wake announced twice", {night, wake, wake}, "SW"},
        {"one wake announced three times", {night, wake, wake, wake}, "SW"},
        {"a sleep announced twice", {night, night, wake}, "SW"},
        {"a resume without a sleep (failed suspend)", {wake}, ""},
        {"two nights", {night, wake, wake, night, wake}, "SWSW"},
        {"sleep while no window exists", {nightWithoutTarget, wake}, ""},
        {"wake while no window exists stays asleep", {night, wakeWithoutTarget, wake}, "SW"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SleepWakeGate gate;
        Recorder target;
        for (auto step : c.steps)
            run(gate, target, step);
        EXPECT_EQ(target.calls, c.passedOn);
    }
}
