/*
 * Pins down the text rules that the device search rests on: the form of the pattern, the order of
 * the product ids, and a match limited to the first string with exact case. The expected values
 * are written out as literals, so a change to a format or to the order shows up here.
 */
#include "Tenvisk/HardwareId.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::literals;

namespace
{

TEST(SearchPattern, VendorThenProductAsFourUpperCaseHexDigits)
{
    // 0x0010 shows the padding with zeros, 0xBEEF the upper-case letters.
    const struct
    {
        std::uint16_t productId;
        std::wstring_view expected;
    } cases[] = {
        {0x000E, L"VID_ABCD&PID_000E"},
        {0x002D, L"VID_ABCD&PID_002D"},
        {0x0010, L"VID_ABCD&PID_0010"},
        {0xBEEF, L"VID_ABCD&PID_BEEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tenvisk::searchPattern(L"ABCD", c.productId), c.expected) << c.productId;
}

TEST(SearchOrder, IsTheFixedListOfEightIds)
{
    // The same ids in decimal: 0x000E is 14, 0x002D is 45. Arrays compare element by element, so a
    // mere reordering fails too.
    const std::array<std::uint16_t, 8> expected{14, 15, 45, 12, 13, 46, 16, 47};
    EXPECT_EQ(tenvisk::kProductIds, expected);
}

TEST(HardwareIdMatch, FirstStringOnlyAndCaseSensitive)
{
    const std::wstring pattern = tenvisk::searchPattern(L"ABCD", 0x000E);
    const struct
    {
        const char* what;
        // The sv suffix keeps the literal's full length, embedded terminators included; a view
        // built from a plain pointer would end at the first one.
        std::wstring_view hardwareIds;
        bool matches;
    } cases[] = {
        {"revision id first", L"USB\\VID_ABCD&PID_000E&REV_0100\0USB\\VID_ABCD&PID_000E\0\0"sv, true},
        {"interface of a composite device", L"USB\\VID_ABCD&PID_000E&REV_0100&MI_01\0\0"sv, true},
        {"bare pattern", L"VID_ABCD&PID_000E"sv, true},
        {"no terminator", L"USB\\VID_ABCD&PID_000E"sv, true},
        {"lower-case vendor part", L"USB\\vid_abcd&PID_000E&REV_0100\0\0"sv, false},
        {"lower-case vendor digits", L"USB\\VID_abcd&PID_000E&REV_0100\0\0"sv, false},
        {"lower-case product part", L"USB\\VID_ABCD&pid_000E&REV_0100\0\0"sv, false},
        {"lower-case product digit", L"USB\\VID_ABCD&PID_000e&REV_0100\0\0"sv, false},
        {"only in the second string", L"USB\\COMPOSITE\0USB\\VID_ABCD&PID_000E\0\0"sv, false},
        {"empty first string", L"\0USB\\VID_ABCD&PID_000E\0\0"sv, false},
        {"other product", L"USB\\VID_ABCD&PID_000F&REV_0100\0\0"sv, false},
        {"other vendor", L"USB\\VID_ABCE&PID_000E&REV_0100\0\0"sv, false},
        {"vendor and product apart", L"USB\\VID_ABCD&REV_0100&PID_000E\0\0"sv, false},
        {"empty property", L""sv, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tenvisk::hardwareIdMatches(c.hardwareIds, pattern), c.matches) << c.what;
}

} // namespace
