#pragma once

#include "norvik/Clock.h"

// When the automatic update checks run: once on the first timer call (a
// second after they are switched on), then once a day at the first call at or
// after 10:00 local time, provided the program ran through that day's early
// hours. Plain state, driven by the checker's timer.
class UpdateCheckSchedule
{
public:
    static constexpr int firstIntervalMs = 1000;
    static constexpr int intervalMs = 60000;
    static constexpr int dailyHour = 10;

    // One timer call at this local hour: true when a check is due now.
    bool onTimer(int localHour);
    // Switching automatic checks off forgets today's check, so switching
    // them on again at or after 10:00 checks at once.
    void switchedOff() { checkedToday = false; }

    // The local hour of a calendar time; 0 when it can't be converted.
    static int localHour(norvik::Clock::WallTime time);

private:
    bool firstCallDone = false;
    bool checkedToday = false;
};
