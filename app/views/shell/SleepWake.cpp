/*
 * One flag, flipped before each call out, makes the listener hear sleeps and wakes strictly in
 * turn.
 */
#include "views/shell/SleepWake.h"

void SleepWakeGate::goingToSleep(SleepWakeListener* target)
{
    if (target == nullptr || asleep)
        return;
    asleep = true;
    target->systemGoingToSleep();
}

void SleepWakeGate::wokeUp(SleepWakeListener* target)
{
    if (target == nullptr || !asleep)
        return;
    asleep = false;
    target->systemWokeUpFromSleep();
}
