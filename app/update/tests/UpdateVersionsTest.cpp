/*
 * Checks the four-byte version value and its conversion from and to dotted text. The first part is
 * packed into the highest byte, so comparing the packed numbers orders the versions.
 */
#include "update/UpdateVersions.h"

#include <gtest/gtest.h>

namespace
{
using norvik::kalvostar::PackedVersion;

TEST(PackedVersion, PacksAndComparesByThePackedValue)
{
    EXPECT_EQ(PackedVersion(1, 2, 3, 4).packed(), 0x01020304u);
    EXPECT_EQ(PackedVersion(255, 0, 0, 1).packed(), 0xFF000001u);
    EXPECT_TRUE(PackedVersion().isZero());
    EXPECT_LT(PackedVersion(1, 0, 0, 0), PackedVersion(1, 0, 0, 1));
    EXPECT_LT(PackedVersion(1, 255, 255, 255), PackedVersion(2, 0, 0, 0));
    // Guards against a signed comparison: 128 in the top byte sets bit 31 and would make the value
    // negative.
    EXPECT_LT(PackedVersion(127, 0, 0, 0), PackedVersion(128, 0, 0, 0));
    EXPECT_EQ(PackedVersion(3, 2, 1, 0), PackedVersion(3, 2, 1, 0));
}

TEST(VersionText, Parses)
{
    struct Case
    {
        const char* text;
        PackedVersion expected;
    };
    // Anything but three or four parts gives zero. Each part is its leading number cut to a byte,
    // so 300 becomes 300 - 256 = 44 and -1 becomes 255; no number gives 0. A dot inside quotes
    // does not split.
    const Case cases[] = {
        {"1.2.3", {1, 2, 3, 0}},
        {"1.2.3.4", {1, 2, 3, 4}},
        {"10.20.30.40", {10, 20, 30, 40}},
        {"300.1.1", {44, 1, 1, 0}},
        {" 7.-1.9x.+2", {7, 255, 9, 2}},
        {"1..2", {1, 0, 2, 0}},
        {"a.b.c", {0, 0, 0, 0}},
        {"\"1.2\".3.4", {0, 3, 4, 0}},
        {"1.2", {}},
        {"1.2.3.4.5", {}},
        {"", {}},
        {"2.1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseVersionText(c.text).packed(), c.expected.packed()) << c.text;
}

TEST(VersionText, Formats)
{
    EXPECT_EQ(formatVersionBytes({1, 2, 3, 4}, false), "1.2.3");
    EXPECT_EQ(formatVersionBytes({1, 2, 3, 4}, true), "1.2.3.4");
    EXPECT_EQ(formatVersionBytes({}, true), "0.0.0.0");
    EXPECT_EQ(formatVersionBytes({255, 0, 10, 200}, true), "255.0.10.200");
    // The program's own version goes out with its build part.
    EXPECT_EQ(formatVersionBytes(parseVersionText("1.0.0"), true), "1.0.0.0");
}
} // namespace
