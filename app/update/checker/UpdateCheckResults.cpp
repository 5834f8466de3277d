/*
 * Decides each result bit on its own from the running and the newest versions, so several can be
 * set together. The k70 fields of the answer take no part.
 */
#include "update/checker/UpdateCheckResults.h"

#include "update/checker/UpdatesChecker.h"

int evaluateCheckResult(const RunningVersions& current, const norvik::kalvostar::SWUpdateDescription& latest)
{
    using R = UpdatesChecker::eCheckResults;
    const auto outdated = [](const norvik::kalvostar::PackedVersion& now, const norvik::kalvostar::PackedVersion& next)
    { return !now.isZero() && now < next; };

    int result = 0;
    if (outdated(current.software, latest.softwareVersion))
        result |= R::SoftwareUpdateAvailable;
    // A demand from the unit counts even when its version is already the newest, but not while
    // that version is unknown.
    if (!current.headphones.isZero() && (current.headphones < latest.k40Version || current.headphonesUpdateRequired))
        result |= R::HeadphonesFWUpdateAvailable;
    if (!current.transmitter.isZero() &&
        (current.transmitter < latest.kusbVersion || current.transmitterUpdateRequired))
        result |= R::TransmitterFWUpdateAvailable;
    // The server's force flag alone has no effect: the running version must also be known and
    // older.
    if (latest.forceSoftwareUpdate && outdated(current.software, latest.softwareVersion))
        result |= R::SoftwareUpdateRequired;
    // Unlike the available bit, the unit's own demand sets this one even with a zero version.
    if (current.headphonesUpdateRequired || (latest.forceK40Update && outdated(current.headphones, latest.k40Version)))
        result |= R::HeadphonesFWUpdateRequired;
    if (current.transmitterUpdateRequired ||
        (latest.forceKusbUpdate && outdated(current.transmitter, latest.kusbVersion)))
        result |= R::TransmitterFWUpdateRequired;
    return result == 0 ? R::NoUpdates : result;
}
