/*
 * Pins down the small rules that device matching rests on: when two identities count as equal,
 * which ids a supported list covers, how wide text is narrowed, and how the DFU interface is found
 * in a configuration descriptor. The tests share no state and need no hardware; most run a table
 * of cases through one loop.
 */
#include "nvk/AsciiText.h"
#include "nvk/ConfigDescriptor.h"
#include "nvk/NorvikDeviceID.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NVK::NorvikDeviceID;

// Serial numbers match when one is a prefix of the other, ignoring case. That is not transitive:
// "" equals both "AB12" and "AB13", which differ, so this equality does not suit keys of a set or
// map.
TEST(NorvikDeviceID, EqualityRule)
{
    struct Case
    {
        NorvikDeviceID a, b;
        bool equal;
    };
    // '[' (0x5B) and '{' (0x7B) differ by 0x20, just as the two cases of a letter do, so folding
    // by that bit alone would fail the last row.
    const std::vector<Case> cases{
        {{0x1234, 0x000E, "AB12"}, {0x1234, 0x000E, "ab12"}, true},
        {{0x1234, 0x000E, "AB12"}, {0x1234, 0x000E, "AB12CD"}, true}, // prefix
        {{0x1234, 0x000E, ""}, {0x1234, 0x000E, "ANY"}, true},
        {{0x1234, 0x000E, "AB12"}, {0x1234, 0x000E, "AB13"}, false},
        {{0x1234, 0x000E, "AB12"}, {0x1234, 0x000C, "AB12"}, false},
        {{0x1234, 0x000E, "AB12"}, {0x1235, 0x000E, "AB12"}, false},
        {{0x1234, 0x000E, "A[12"}, {0x1234, 0x000E, "a{12"}, false}, // only letters fold
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.serialNumber << " / " << c.b.serialNumber;
        EXPECT_EQ(c.a != c.b, !c.equal);
        // Swapped operands check that the shorter serial number may stand on either side.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(SupportedIdList, ContainsAndJoin)
{
    const NVK::SupportedDeviceIdList list{{0x1234, 0x000E}, {0x5678, NVK::anyProduct}};
    struct Case
    {
        uint16_t vendor, product;
        bool contained;
    };
    for (const auto& c : std::vector<Case>{{0x1234, 0x000E, true},
                                           {0x1234, 0x000F, false},
                                           {0x5678, 0x0001, true},
                                           {0x5678, 0xFFFF, true},
                                           {0x9999, 0x000E, false}})
        EXPECT_EQ(NVK::idListContains(list, c.vendor, c.product), c.contained) << c.vendor << ":" << c.product;

    // An empty list supports nothing; it does not mean "no restriction".
    EXPECT_FALSE(NVK::idListContains({}, 0x1234, 0x000E));

    const auto joined = NVK::joinDeviceIdLists({{{1, 2}, {3, 4}}, {}, {{1, 2}}});
    ASSERT_EQ(joined.size(), 3u);
    // The empty middle list adds no entry, and order is kept: {1, 2}, {3, 4}, {1, 2}.
    EXPECT_EQ(joined[1].vendorId, 3);
    EXPECT_EQ(joined[2].productId, 2); // duplicates kept
}

TEST(AsciiText, NarrowsUpToZeroAndLimits)
{
    const std::u16string mixed = u"Ab\u00E4\u20AC\u007F\u0001z";
    // Each unit beyond ASCII becomes one '?', while control characters pass unchanged.
    EXPECT_EQ(NVK::toAsciiText(mixed.c_str(), 128), std::string("Ab??\x7F\x01z"));

    const char16_t stopped[] = {u'a', u'b', 0, u'c'};
    EXPECT_EQ(NVK::toAsciiText(stopped, 4), "ab");
    EXPECT_EQ(NVK::toAsciiText(stopped, 1), "a");

    const std::wstring longText(300, L'x');
    // The function has a cap of its own: asked for 300 it returns 129, and a smaller limit such as
    // 128 still applies.
    EXPECT_EQ(NVK::toAsciiText(longText.c_str(), longText.size()).size(), 129u);
    EXPECT_EQ(NVK::toAsciiText(longText.c_str(), 128).size(), 128u);
}

TEST(ConfigDescriptor, FindsTheDfuInterface)
{
    using Bytes = std::vector<uint8_t>;
    const Bytes config{9, 2, 0, 0, 2, 1, 0, 0x80, 0xFA};
    const Bytes audio{9, 4, 0, 0, 0, 0x01, 0x01, 0x20, 0};
    const Bytes dfu{9, 4, 3, 0, 0, 0xFE, 0x01, 0x01, 0};
    const Bytes functional{9, 0x21, 0x0B, 0xFF, 0, 0, 4, 0x10, 1};
    const auto join = [](std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::optional<uint8_t> expected;
    };
    // A functional descriptor that looks like a DFU interface is stepped over.
    const Bytes fakeAfterDfu{9, 4, 7, 0, 0, 0xFE, 0x01, 0x01, 0};
    // The first match wins, hence 3 and not 7. A zero length must end the walk, since a step of 0
    // would never move on, and a length of 200 reaches past the bytes given. The last row expects
    // interface 0, which has to stay distinct from finding none.
    const std::vector<Case> cases{
        {"audio only", join({config, audio}), std::nullopt},
        {"dfu after audio", join({config, audio, dfu, functional}), 3},
        {"dfu at the very end", join({config, audio, dfu}), 3},
        {"descriptor after dfu skipped", join({config, dfu, fakeAfterDfu, audio}), 3},
        {"zero length ends the walk", join({config, Bytes{0, 4}, dfu, functional}), std::nullopt},
        {"runs past the end", join({config, Bytes{200, 2, 0, 0}, dfu}), std::nullopt},
        {"cut interface descriptor", join({config, Bytes{9, 4, 3, 0, 0, 0xFE}}), std::nullopt},
        {"dfu in loader mode", join({config, Bytes{9, 4, 0, 0, 0, 0xFE, 0x01, 0x02, 0}, functional}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVK::findDfuInterfaceNumber(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}
