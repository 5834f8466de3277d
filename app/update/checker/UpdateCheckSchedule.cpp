/*
 * Keeps two flags from one timer call to the next to tell when an update check is due, and turns
 * clock times into local hours.
 */
#include "update/checker/UpdateCheckSchedule.h"

#include <ctime>

bool UpdateCheckSchedule::onTimer(int hour)
{
    bool due = false;
    if (!firstCallDone)
    {
        firstCallDone = true;
        checkedToday = true;
        due = true;
    }
    // A first call at 8 clears the mark just set, so 10 is due again; one at 14 keeps it.
    if (hour < dailyHour)
    {
        checkedToday = false;
    }
    else if (!checkedToday)
    {
        checkedToday = true;
        due = true;
    }
    return due;
}

int UpdateCheckSchedule::localHour(norvik::Clock::WallTime time)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::localtime_r(&whole, &fields) == nullptr)
        return 0;
    return fields.tm_hour;
}
