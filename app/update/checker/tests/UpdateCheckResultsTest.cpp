/*
 * Checks how evaluateCheckResult turns the running versions and the server's description into one
 * integer: 1 when there is nothing to report, otherwise a combination of bits. Each table row
 * fills both inputs afresh, so no row depends on another. A second test pins the named values of
 * UpdatesChecker, which the table writes as bare numbers.
 */
#include "update/checker/UpdateCheckResults.h"
#include "update/checker/UpdatesChecker.h"

#include <gtest/gtest.h>

namespace
{
using norvik::kalvostar::PackedVersion;
using norvik::kalvostar::SWUpdateDescription;

TEST(CheckResultBits, Table)
{
    // A zero version stands for a unit that is absent or a version that is unknown. It never earns
    // an "available" bit, however new the server's version is.
    const PackedVersion none{};
    const PackedVersion v1{1, 0, 0, 0};
    const PackedVersion v1b1{1, 0, 0, 1};
    const PackedVersion v2{2, 0, 0, 0};

    struct Case
    {
        const char* what;
        PackedVersion software, headphones, transmitter;
        bool hpRequired, txRequired;
        PackedVersion newSoftware, newK40, newKusb;
        bool forceSoftware, forceK40, forceKusb;
        // The whole value is compared, not single bits. The last row is 0x02 + 0x04 + 0x08 + 0x10
        // + 0x20 + 0x40 = 0x7E, without the 1 for no updates.
        int expected;
    };
    // A force flag counts only when the server's version is newer, while a required flag counts
    // regardless. Headphones at v2 with hpRequired set and v1 on the server give 0x04 | 0x20 =
    // 0x24; with no headphones only 0x20 is left.
    const Case cases[] = {
        {"nothing newer", v1, v1, v1, false, false, v1, v1, v1, false, false, false, 1},
        {"server versions older", v2, v2, v2, false, false, v1, v1, v1, true, true, true, 1},
        {"the build part counts", v1, none, none, false, false, v1b1, none, none, false, false, false, 0x02},
        {"newer software", v1, none, none, false, false, v2, none, none, false, false, false, 0x02},
        {"forced newer software", v1, none, none, false, false, v2, none, none, true, false, false, 0x12},
        {"forced but not newer", v2, none, none, false, false, v2, none, none, true, false, false, 1},
        {"software unknown", none, none, none, false, false, v2, v2, v2, true, true, true, 1},
        {"newer headphones firmware", none, v1, none, false, false, none, v2, none, false, false, false, 0x04},
        {"forced headphones firmware", none, v1, none, false, false, none, v2, none, false, true, false, 0x24},
        {"no headphones, newer K40", none, none, none, false, false, none, v2, none, false, true, false, 1},
        {"no headphones but required", none, none, none, true, false, none, v2, none, false, false, false, 0x20},
        {"headphones demand an update", none, v2, none, true, false, none, v1, none, false, false, false, 0x24},
        {"newer transmitter firmware", none, none, v1, false, false, none, none, v2, false, false, false, 0x08},
        {"forced transmitter firmware", none, none, v1, false, false, none, none, v2, false, false, true, 0x48},
        {"transmitter demands an update", none, none, v2, false, true, none, none, v1, false, false, false, 0x48},
        {"no transmitter but required", none, none, none, false, true, none, none, none, false, false, false, 0x40},
        {"everything", v1, v1, v1, false, false, v2, v2, v2, true, true, true, 0x7E},
    };
    for (const auto& c : cases)
    {
        RunningVersions current{c.software, c.headphones, c.transmitter, c.hpRequired, c.txRequired};
        SWUpdateDescription latest;
        latest.softwareVersion = c.newSoftware;
        latest.k40Version = c.newK40;
        latest.kusbVersion = c.newKusb;
        latest.forceSoftwareUpdate = c.forceSoftware;
        latest.forceK40Update = c.forceK40;
        latest.forceKusbUpdate = c.forceKusb;
        // K70 is carried through and never compared.
        latest.k70Version = {9, 9, 9, 9};
        // Newer and forced in each row, so comparing K70 would break the rows that expect 1.
        latest.forceK70Update = true;
        EXPECT_EQ(evaluateCheckResult(current, latest), c.expected) << c.what;
    }
}

TEST(CheckResultBits, NamedValues)
{
    // 0 is kept for a failed check and 1 for no updates, which leaves 0x02 to 0x40 free to be
    // combined.
    EXPECT_EQ(UpdatesChecker::CheckFailed, 0);
    EXPECT_EQ(UpdatesChecker::NoUpdates, 1);
    EXPECT_EQ(UpdatesChecker::SoftwareUpdateAvailable, 0x02);
    EXPECT_EQ(UpdatesChecker::HeadphonesFWUpdateAvailable, 0x04);
    EXPECT_EQ(UpdatesChecker::TransmitterFWUpdateAvailable, 0x08);
    EXPECT_EQ(UpdatesChecker::SoftwareUpdateRequired, 0x10);
    EXPECT_EQ(UpdatesChecker::HeadphonesFWUpdateRequired, 0x20);
    EXPECT_EQ(UpdatesChecker::TransmitterFWUpdateRequired, 0x40);
}
} // namespace
