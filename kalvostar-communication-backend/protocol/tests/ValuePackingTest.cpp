/*
 * Checks the conversion between parameter values and the raw bytes of a message, in both
 * directions. A type letter and a byte length choose the rule, so the cases pair each letter with
 * lengths that fit and lengths that do not. Packing is run as a parameterised suite that also
 * compares error texts; unpacking is a plain loop over a table. The last test covers the
 * little-endian helpers when the view is shorter or longer than the number.
 */
#include "protocol/ValuePacking.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace norvik::kalvostar;
using Bytes = std::vector<uint8_t>;

namespace
{
// Only type and size vary between cases; the name and flags are fixed filler.
PackedStructView descriptor(std::string_view type, uint64_t size)
{
    return {"m", {0, 1, 1, 0, 1, 1, 0, 0}, type, size, "test"};
}

// For a failing case, after repeats before, which proves that nothing was written ahead of the
// error.
struct PackCase
{
    const char* what;
    std::string_view type;
    ParamValue value;
    Bytes before; // target bytes before packing (its length is L)
    Bytes after;  // expected bytes afterwards
    // Empty means that packing must succeed; otherwise the exception text must equal this string.
    std::optional<std::string> error;
};

class Packing : public ::testing::TestWithParam<PackCase>
{
};
} // namespace

TEST_P(Packing, PacksOrRaisesTheExactText)
{
    const auto& c = GetParam();
    // The descriptor's size is taken from the target bytes, so the two agree in each case.
    const auto d = descriptor(c.type, c.before.size());
    Bytes target = c.before;

    if (c.error)
    {
        // Caught by hand because the exact text is compared. FAIL() leaves the test at once, so a
        // missing exception skips the byte comparison below.
        try
        {
            packValue(d, c.value, target);
            FAIL() << "expected \"" << *c.error << "\"";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), *c.error);
        }
    }
    else
    {
        packValue(d, c.value, target);
    }
    EXPECT_EQ(target, c.after) << "bytes must be unchanged after an error";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AllRules, Packing, ::testing::Values(
    PackCase{ "i1 -128", "i", int32_t{-128}, {0x11}, {0x80}, {} },
    PackCase{ "i1 127", "i", int32_t{127}, {0x11}, {0x7f}, {} },
    PackCase{ "i1 200 overflows", "i", int32_t{200}, {0x11}, {0x11}, "Overflow error" },
    PackCase{ "i1 -129 overflows", "i", int32_t{-129}, {0x11}, {0x11}, "Overflow error" },
    PackCase{ "i2 -2", "i", int32_t{-2}, {0, 0}, {0xfe, 0xff}, {} },
    PackCase{ "i2 32768 overflows", "i", int32_t{32768}, {0, 0}, {0, 0}, "Overflow error" },
    PackCase{ "i2 -32769 overflows", "i", int32_t{-32769}, {0, 0}, {0, 0}, "Overflow error" },
    PackCase{ "i3 writes three bytes unchecked", "i", int32_t{0x12345678}, {0, 0, 0}, {0x78, 0x56, 0x34}, {} },
    PackCase{ "i4", "i", int32_t{-1}, {0, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff}, {} },
    PackCase{ "i6 writes four, keeps the rest", "i", int32_t{1}, {9, 9, 9, 9, 9, 9}, {1, 0, 0, 0, 9, 9}, {} },
    PackCase{ "i unsigned mismatch", "i", uint32_t{1}, {0, 0, 0, 0}, {0, 0, 0, 0}, "Variant type mismatch. Expected int32_t." },
    PackCase{ "u1 255", "u", uint32_t{255}, {0}, {0xff}, {} },
    PackCase{ "u1 256 overflows", "u", uint32_t{256}, {0}, {0}, "Overflow error" },
    PackCase{ "u2 65535", "u", uint32_t{65535}, {0, 0}, {0xff, 0xff}, {} },
    PackCase{ "u2 70000 overflows", "u", uint32_t{70000}, {0, 0}, {0, 0}, "Overflow error" },
    PackCase{ "u4 70000", "u", uint32_t{70000}, {0, 0, 0, 0}, {0x70, 0x11, 0x01, 0x00}, {} },
    PackCase{ "u signed mismatch", "u", int32_t{5}, {0, 0, 0, 0}, {0, 0, 0, 0}, "Variant type mismatch. Expected unt32_t." },
    PackCase{ "u bool mismatch", "u", true, {0, 0, 0, 0}, {0, 0, 0, 0}, "Variant type mismatch. Expected unt32_t." },
    PackCase{ "f4", "f", 1.0f, {0, 0, 0, 0}, {0x00, 0x00, 0x80, 0x3f}, {} },
    PackCase{ "f2 writes nothing", "f", 1.0f, {7, 7}, {7, 7}, {} },
    PackCase{ "f text mismatch", "f", std::string("1"), {0, 0, 0, 0}, {0, 0, 0, 0}, "Variant type mismatch. Expected float." },
    PackCase{ "c8 short text is zero-filled", "c", std::string("abc"), {9, 9, 9, 9, 9, 9, 9, 9}, {0x61, 0x62, 0x63, 0, 0, 0, 0, 0}, {} },
    PackCase{ "c8 long text is cut", "c", std::string("abcdefghij"), Bytes(8, 0), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, {} },
    PackCase{ "c4 exact text has no terminator", "c", std::string("abcd"), Bytes(4, 9), {'a', 'b', 'c', 'd'}, {} },
    PackCase{ "c number mismatch", "c", uint32_t{1}, Bytes(4, 0), Bytes(4, 0), "Variant type mismatch. Expected std::string." },
    PackCase{ "c bool mismatch", "c", false, Bytes(4, 0), Bytes(4, 0), "Variant type mismatch. Expected std::string." },
    PackCase{ "unknown letter writes nothing", "x", int32_t{1}, {5, 5}, {5, 5}, {} },
    PackCase{ "empty target: no check at all", "u", std::string("not a number"), {}, {}, {} }),
    [](const auto& testInfo) {
        // GoogleTest accepts only letters, digits and underscores here and needs unique names. "i1
        // -128" becomes "i1__128", so two descriptions must not differ in punctuation alone.
        std::string name = testInfo.param.what;
        for (auto& ch : name)
            if (! std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
// clang-format on

namespace
{
struct UnpackCase
{
    std::string_view type;
    Bytes bytes;
    ParamValue expected;
};
} // namespace

TEST(Unpacking, ConvertsByLetterAndLength)
{
    // Empty input gives the zero of the letter's own type, and text keeps its trailing zeros. A
    // length without a rule falls back to zero: three bytes of "f" give 0.0, but three bytes of
    // "u" give a signed 0, not an unsigned one.
    const std::vector<UnpackCase> cases = {
        {"c", {}, std::string()},
        {"f", {}, 0.0f},
        {"u", {}, uint32_t{0}},
        {"i", {}, int32_t{0}},
        {"x", {}, int32_t{0}},
        {"c", {0x41, 0x42, 0x00, 0x00}, std::string("AB\0\0", 4)},
        {"f", {0x00, 0x00, 0x80, 0x3f}, 1.0f},
        {"f", {0x00, 0x00, 0x80}, 0.0f},
        {"i", {0xff}, int32_t{-1}},
        {"i", {0xfe, 0xff}, int32_t{-2}},
        {"i", {0xfe, 0xff, 0xff, 0xff}, int32_t{-2}},
        {"u", {0xff}, uint32_t{255}},
        {"u", {0xfe, 0xff}, uint32_t{65534}},
        {"u", {0x70, 0x11, 0x01, 0x00}, uint32_t{70000}},
        {"u", {1, 2, 3}, int32_t{0}},
        {"i", {1, 2, 3, 4, 5}, int32_t{0}},
        {"x", {1}, int32_t{0}},
    };
    for (const auto& c : cases)
    {
        const auto d = descriptor(c.type, c.bytes.size());
        // The cases share one test, so the type and length in the message are what identifies a
        // failing row.
        EXPECT_EQ(unpackValue(d, c.bytes), c.expected) << "type " << c.type << ", " << c.bytes.size() << " bytes";
    }
}

TEST(LittleEndian, ReadsAndWritesWithinTheView)
{
    Bytes two(2, 0);
    // The two-byte view takes the low bytes 0x44 and 0x33; the upper half of the number is dropped
    // without writing past the end.
    toLittleEndian(uint32_t{0x11223344}, std::span<uint8_t>(two));
    EXPECT_EQ(two, (Bytes{0x44, 0x33}));

    const Bytes three{0x01, 0x02, 0x03};
    // Worked out as 0x01 + (0x02 << 8) + (0x03 << 16).
    EXPECT_EQ(fromLittleEndian<uint32_t>(three), 0x030201u) << "missing high bytes read as zero";
    // A two-byte number uses the first two bytes and ignores the third.
    EXPECT_EQ(fromLittleEndian<int16_t>(three), int16_t{0x0201});
    EXPECT_EQ(fromLittleEndian<int8_t>(Bytes{0x80}), int8_t{-128});
}
