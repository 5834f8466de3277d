#pragma once

// What the application forwards system sleep and wake to (the main view).
class SleepWakeListener
{
public:
    virtual ~SleepWakeListener() = default;
    virtual void systemGoingToSleep() = 0;
    virtual void systemWokeUpFromSleep() = 0;
};

// Passes on one wake per sleep. The system may announce one resume several
// times (automatic resume, resume after user input, a failed suspend), and a
// wake handled twice would tear down and restart the detectors twice.
class SleepWakeGate
{
public:
    // Passes the sleep on unless already asleep; nothing without a target.
    void goingToSleep(SleepWakeListener* target);
    // Passes on the first wake after a sleep that was passed on.
    void wokeUp(SleepWakeListener* target);

    bool isAsleep() const { return asleep; }

private:
    bool asleep = false;
};
