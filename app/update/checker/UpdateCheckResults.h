#pragma once

#include "update/UpdateVersions.h"

// What the program runs now, as one update check compares it.
struct RunningVersions
{
    norvik::kalvostar::PackedVersion software;
    norvik::kalvostar::PackedVersion headphones;
    norvik::kalvostar::PackedVersion transmitter;
    // The attached unit must get a firmware update before it can be used.
    bool headphonesUpdateRequired = false;
    bool transmitterUpdateRequired = false;
};

// The bits of one update check (UpdatesChecker::eCheckResults): 0 failed, 1
// nothing new, else an OR of what is newer or required. A zero current
// version is never outdated; a unit that demands an update counts as one.
int evaluateCheckResult(const RunningVersions& current, const norvik::kalvostar::SWUpdateDescription& latest);
