/*
 * Checks how parseDeviceVersion turns a device's version text into three version triples: API,
 * firmware and target. A table runs each text through the parser and compares all nine numbers,
 * and a last case reads the API triple back as an ApiVersion.
 */
#include "interfaces/DeviceRecords.h"

#include <gtest/gtest.h>

#include <array>

using namespace norvik::kalvostar;

namespace
{
using Numbers = std::array<uint16_t, 9>;

Numbers numbers(const DeviceVersionRecord& r)
{
    return {r.apiMajor, r.apiMinor,    r.apiPatch,    r.fwMajor,    r.fwMinor,
            r.fwPatch,  r.targetMajor, r.targetMinor, r.targetPatch};
}

// Starts each number at 9, a value the seeded cases never expect from parsing, so a 9 in the
// result means the parser left that number alone while a 0 means it wrote one.
DeviceVersionRecord seeded()
{
    DeviceVersionRecord r;
    r.apiMajor = r.apiMinor = r.apiPatch = 9;
    r.fwMajor = r.fwMinor = r.fwPatch = 9;
    r.targetMajor = r.targetMinor = r.targetPatch = 9;
    return r;
}
} // namespace

TEST(ParseDeviceVersion, ReadsEachForm)
{
    struct Case
    {
        const char* text;
        bool fromSeeded; // parse into a record whose numbers are all 9
        Numbers expected;
    };
    // The rows expect five or six fields; any other number leaves the record's numbers as they
    // were. A firmware or target part that does not parse leaves only its own triple unchanged.
    // With "70000" the 16-bit patch keeps 70000 - 65536 = 4464, and "v2.3-rc1" gives 2, 3 and a
    // patch of 0.
    const Case cases[] = {
        {R"(["X","1","1","11","v2.3-rc1","1.1.12-b"])", false, {1, 1, 11, 2, 3, 0, 1, 1, 12}},
        {R"(["X","1","1","11","v2.3-rc1"])", false, {1, 1, 11, 2, 3, 0, 0, 0, 0}},
        {"X,1,0,14,v1.7", true, {1, 0, 14, 1, 7, 0, 9, 9, 9}},
        {"X,1,1,6", true, {9, 9, 9, 9, 9, 9, 9, 9, 9}},                  // 4 fields
        {"X,1,1,6,v1.2,1.1.7,extra", true, {9, 9, 9, 9, 9, 9, 9, 9, 9}}, // 7 fields
        {"", true, {9, 9, 9, 9, 9, 9, 9, 9, 9}},                         // no field
        {"X,1,1,6,2.3", true, {1, 1, 6, 9, 9, 9, 9, 9, 9}},              // no 'v'
        {"X,1,1,6,v2", true, {1, 1, 6, 9, 9, 9, 9, 9, 9}},               // one number
        {"X,1,1,6,V2.3", true, {1, 1, 6, 9, 9, 9, 9, 9, 9}},             // 'v' is case-sensitive
        {"X,1,1,6,v2.3,1.2", true, {1, 1, 6, 2, 3, 0, 9, 9, 9}},         // two target numbers
        {"X,a,1,70000,fw-v2.3", true, {0, 1, 4464, 9, 9, 9, 9, 9, 9}},   // atoi, 16 bits; '-' cuts first
        {"X,1,1,6,v2.3,", true, {1, 1, 6, 2, 3, 0, 9, 9, 9}},            // trailing comma: empty sixth
        {"X,,1,6,v2.3", true, {0, 1, 6, 2, 3, 0, 9, 9, 9}},              // empty field counts
    };
    for (const auto& c : cases)
    {
        auto record = c.fromSeeded ? seeded() : DeviceVersionRecord{};
        parseDeviceVersion(record, c.text);
        EXPECT_EQ(numbers(record), c.expected) << c.text;
        // The text is kept as received even when its field count is refused and no number changes.
        EXPECT_EQ(record.text, c.text);
    }
}

TEST(ParseDeviceVersion, GivesTheApiVersionToShow)
{
    DeviceVersionRecord record;
    parseDeviceVersion(record, R"(["NVH","1","0","14","v3.1"])");
    EXPECT_EQ(record.apiVersion(), (ApiVersion{1, 0, 14}));
    EXPECT_EQ(record.apiVersion().toString(), "1.0.14");
}
