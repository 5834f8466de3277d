// The "uwb_config" list text: parsing, formatting and the room switch.

#include <gtest/gtest.h>

#include "versions/UwbConfigList.h"

namespace norvik::kalvostar
{
namespace
{

// One list text with its parsed values, the text they are formatted to, and whether the exact
// parser accepts it.
struct ParseCase
{
    std::string text;
    // Four numbers are required and the fifth is optional. Empty braces stand for the result of a
    // list that cannot be read.
    UwbConfigValues values;
    // Need not equal the input: blanks, surrounding text and numbers after the fifth are gone, and
    // a missing fifth number is left out.
    std::string formatted;
    bool exact; // also accepted for writing back to a unit
};

// clang-format off
const ParseCase parseCases[] = {
    {"[3,9,5,1,30]",         {3, 9, 5, 1, 30},            "[3,9,5,1,30]", true},
    {"[3,9,5,1]",            {3, 9, 5, 1, std::nullopt},  "[3,9,5,1]",    true},
    {"[1,2,3,4,5,6]",        {1, 2, 3, 4, 5},             "[1,2,3,4,5]",  true},
    {"[ 1, 2 ,3,4]",         {1, 2, 3, 4, std::nullopt},  "[1,2,3,4]",    true},
    {"[1,2,3,4,]",           {1, 2, 3, 4, std::nullopt},  "[1,2,3,4]",    true},
    {"cfg=[1,2,3,4];",       {1, 2, 3, 4, std::nullopt},  "[1,2,3,4]",    true},
    {"[+7,8x,9,10]",         {7, 8, 9, 10, std::nullopt}, "[7,8,9,10]",   true},
    {"[1,2,3,4,5,999]",      {1, 2, 3, 4, 5},             "[1,2,3,4,5]",  true},
    {"[256,-1,2,3]",         {0, 255, 2, 3, std::nullopt}, "[0,255,2,3]", false},
    {"[1,2,3,4,300]",        {1, 2, 3, 4, 44},            "[1,2,3,4,44]", false},
    {"[1,2,3]",              {},                          "[0,0,0,0]",    false},
    {"1,2,3,4",              {},                          "[0,0,0,0]",    false},
    {"]1,2,3,4[",            {},                          "[0,0,0,0]",    false},
    {"[]",                   {},                          "[0,0,0,0]",    false},
    {"",                     {},                          "[0,0,0,0]",    false},
    // Malformed numbers give the all-zero value instead of an exception.
    {"[1,,2,3,4]",           {},                          "[0,0,0,0]",    false},
    {"[x,2,3,4]",            {},                          "[0,0,0,0]",    false},
    {"[99999999999,1,2,3]",  {},                          "[0,0,0,0]",    false},
    {"[1,2,3,4,-]",          {},                          "[0,0,0,0]",    false},
};
// clang-format on

TEST(UwbConfigList, ParsesAndFormatsTheList)
{
    // Each text goes through the tolerant parser, the formatter and the exact parser.
    for (const auto& c : parseCases)
    {
        SCOPED_TRACE(c.text);
        UwbConfigValues parsed;
        // Declared outside the macro, because the assignment happens in the macro's own block and
        // the value is needed after it.
        EXPECT_NO_THROW(parsed = parseUwbConfigList(c.text));
        EXPECT_EQ(parsed, c.values);
        EXPECT_EQ(formatUwbConfigList(parsed), c.formatted);
        // The tolerant parser keeps the low byte, so 300 becomes 44 and -1 becomes 255. The exact
        // one refuses such a list, since writing it back would change the numbers, and also
        // refuses an unreadable one.
        const auto exact = parseUwbConfigListExact(c.text);
        EXPECT_EQ(exact.has_value(), c.exact);
        if (exact)
        {
            EXPECT_EQ(*exact, c.values);
        }
    }
}

// Regions 1 and 2 use 30 for on and 37 for off, region 3 uses 24 and 18. The region value must fit
// too: 17 for region 1, 17 or 19 for region 2, 6 or 7 for region 3. Other combinations leave the
// switch alone.
TEST(UwbConfigList, TheFifthNumberSetsTheRoomSwitchForItsRegion)
{
    struct Case
    {
        int region;
        int regionValue;
        int fifth;
        std::optional<bool> switchOn; // none: left as it was
    };
    const Case cases[] = {
        {1, 17, 30, true},         {1, 17, 37, false},        {1, 17, 24, std::nullopt}, {1, 17, 18, std::nullopt},
        {1, 19, 30, std::nullopt}, {2, 17, 30, true},         {2, 19, 30, true},         {2, 19, 37, false},
        {2, 18, 30, std::nullopt}, {3, 6, 24, true},          {3, 7, 18, false},         {3, 7, 30, std::nullopt},
        {3, 8, 24, std::nullopt},  {0, 17, 30, std::nullopt}, {2, 17, 0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.region) + " " + std::to_string(c.regionValue) + " " + std::to_string(c.fifth));
        // Both starting states are needed: with only one, a switch left alone could not be told
        // from one set to that same state.
        for (const bool before : {false, true})
        {
            bool switchOn = before;
            uwbConfigSwitchState(c.region, c.regionValue, c.fifth, switchOn);
            // Without an expected state, the value from before the call must still be there.
            EXPECT_EQ(switchOn, c.switchOn.value_or(before));
        }
    }
}

} // namespace
} // namespace norvik::kalvostar
