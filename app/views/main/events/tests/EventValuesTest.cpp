// The value texts between controls and units: what a unit may send never
// throws and reads as the table says.

#include "views/main/events/EventValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace main_view_events;

// Leading spaces, a sign and an exponent are accepted and trailing text is ignored, so "  -3e2x"
// is -300. Words such as "nan", and numbers too large for a float, count as no number.
TEST(EventValues, LeadingNumbersReadLikeTheStandardLibraryWithoutThrowing)
{
    const struct
    {
        const char* text;
        std::optional<float> number;
    } cases[] = {
        {"95.5", 95.5f},        {"  -3e2x", -300.0f},  {"+7", 7.0f},          {"12abc", 12.0f},
        {"abc", std::nullopt},  {"", std::nullopt},    {"-", std::nullopt},   {".", std::nullopt},
        {"1e99", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadingFloat(c.text), c.number) << c.text;

    EXPECT_EQ(leadingInt("1"), 1);
    EXPECT_EQ(leadingInt(" -1x"), -1);
    EXPECT_EQ(leadingInt("x1"), std::nullopt);
    // Too large for an int gives no number; it is not clamped to the limit.
    EXPECT_EQ(leadingInt("99999999999"), std::nullopt);
    EXPECT_EQ(leadingInt(""), std::nullopt);
}

// Converting a float outside the int range is undefined in C++, so the limits and NaN need results
// of their own.
TEST(EventValues, TruncationStaysInsideTheIntRange)
{
    EXPECT_EQ(truncToInt(99.9f), 99);
    EXPECT_EQ(truncToInt(-0.9f), 0);
    EXPECT_EQ(truncToInt(1e30f), INT_MAX);
    EXPECT_EQ(truncToInt(-1e30f), INT_MIN);
    EXPECT_EQ(truncToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(EventValues, TheNumberOfAValueFollowsItsKind)
{
    EXPECT_EQ(parameterNumber(32, ParamValue(42.5f)), 42.5f);
    EXPECT_EQ(parameterNumber(16, ParamValue(std::string("2.6"))), 2.6f);
    // Unreadable text counts as 0 here, so a caller cannot tell it from a real zero.
    EXPECT_EQ(parameterNumber(16, ParamValue(std::string("junk"))), 0.0f);
    // The length of 9 keeps the zero byte and the text after it inside the string; reading has to
    // stop at that byte.
    EXPECT_EQ(parameterNumber(32, ParamValue(std::string("7\0garbage", 9))), 7.0f);
    EXPECT_EQ(parameterNumber(37, ParamValue(int32_t{0})), 0.0f);
    EXPECT_EQ(parameterNumber(33, ParamValue(true)), 1.0f);
    EXPECT_EQ(parameterNumber(5, ParamValue(uint32_t{17})), 17.0f);
    // Ids whose text the handler reads itself.
    EXPECT_EQ(parameterNumber(4, ParamValue(std::string("5"))), 0.0f);
    EXPECT_EQ(parameterNumber(45, ParamValue(std::string("5"))), 0.0f);
}

TEST(EventValues, TargetVolumesNeedExactlyThreeNumbers)
{
    const struct
    {
        const char* text;
        std::array<float, 3> volumes;
    } cases[] = {
        {"[50.5,75,100]", {50.5f, 75.0f, 100.0f}},
        {"[50,75]", {0, 0, 0}},
        {"[1,2,3,4]", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"[-5,1e3,.5]", {-5.0f, 1000.0f, 0.5f}},
        // A lone sign or point is no number and is skipped.
        {"[-,.,1,2,3]", {1.0f, 2.0f, 3.0f}},
        {"[1,2,3e99]", {0, 0, 0}},
    };
    // A wrong count, or a number too large for a float, turns all three into 0 and not just the
    // bad one.
    for (const auto& c : cases)
        EXPECT_EQ(parseTargetVolumes(c.text), c.volumes) << c.text;
}

TEST(EventValues, TargetVolumesTextDropsATrailingZeroDecimal)
{
    EXPECT_EQ(targetVolumesText(75.0f, 72.5f, 0.0f), "[75,72.5,0]");
    // Rounded to one decimal first: 74.96 becomes 75.0 and loses its ".0", and the exact half
    // 100.25 goes up to 100.3.
    EXPECT_EQ(targetVolumesText(74.96f, 50.04f, 100.25f), "[75,50,100.3]");
    // Rounds to minus zero, which must not leave a sign in the text.
    EXPECT_EQ(targetVolumesText(-0.04f, 1.0f, 2.0f), "[0,1,2]");
}

TEST(EventValues, ButtonConfigReadsFourNonNegativeIntegers)
{
    EXPECT_EQ(parseButtonConfig("[[12,3],[0,17]]"), (std::array<int, 4>{12, 3, 0, 17}));
    // The minus sign is skipped like a bracket or comma, so -1 reads as 1.
    EXPECT_EQ(parseButtonConfig("[[-1,2],[3,4]]"), (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(parseButtonConfig("[[1,2],[3]]"), std::nullopt);
    EXPECT_EQ(parseButtonConfig("[[1,2],[3,4,5]]"), std::nullopt);
    // Clamped to INT_MAX, unlike leadingInt, which gives nothing; the label lookup then answers
    // "No event".
    EXPECT_EQ(parseButtonConfig("[[99999999999999999999,1],[2,3]]"), (std::array<int, 4>{INT_MAX, 1, 2, 3}));

    EXPECT_EQ(buttonActionLabel(12), "Sound profile: custom 1");
    EXPECT_EQ(buttonActionLabel(15), "No event");
    EXPECT_EQ(buttonActionLabel(INT_MAX), "No event");
    EXPECT_EQ(buttonActionIdText("Swap LR"), "3");
    EXPECT_EQ(buttonActionIdText(""), "0");
    EXPECT_EQ(buttonActionIdText("bogus"), "0");
}

TEST(EventValues, SoundProfileTextsAndSlots)
{
    // Indexed by tag - 5. The slots below are the way back: tag 6 sends "3", and value 3 selects
    // slot 1.
    const char* texts[] = {"-1", "3", "4", "0", "1", "2"};
    for (int tag = 5; tag <= 10; ++tag)
        EXPECT_EQ(soundProfileValueText(tag), texts[tag - 5]) << tag;

    const struct
    {
        float v;
        std::optional<int> slot;
    } cases[] = {
        {-1, 0}, {0, 3}, {1, 4}, {2, 5}, {3, 1}, {4, 2}, {5, std::nullopt}, {-3, std::nullopt}, {1e30f, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(soundProfileSlotFor(c.v), c.slot) << c.v;

    EXPECT_EQ(mixSwitchFor(0.0f), 0);
    EXPECT_EQ(mixSwitchFor(1.0f), 11);
    // Rounded to the nearest whole number, so 2.6 is 3 and selects tag 10 + 3. A result of 0 means
    // that no mix switch is on.
    EXPECT_EQ(mixSwitchFor(2.6f), 13);
    EXPECT_EQ(mixSwitchFor(4.0f), 14);
    EXPECT_EQ(mixSwitchFor(5.0f), 0);
}

TEST(EventValues, JsonTextsFromAUnit)
{
    // Empty text means no status at all, while garbage still gives a status that is not connected.
    EXPECT_EQ(parseWirelessStatus(""), std::nullopt);
    const struct
    {
        const char* text;
        bool connVoid;
        bool connected;
    } status[] = {
        {"{\"conn\":1", false, true}, // cut at the message size
        {"{\"conn\":null}", true, false}, {"{\"conn\":0}", false, false}, {"{}", false, false},
        {"garbage", false, false},        {"\xff\xfe{", false, false},
    };
    for (const auto& s : status)
    {
        const auto parsed = parseWirelessStatus(s.text);
        // Has to stop the test, because the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value()) << s.text;
        EXPECT_EQ(parsed->connVoid, s.connVoid) << s.text;
        EXPECT_EQ(parsed->connected, s.connected) << s.text;
    }

    EXPECT_TRUE(parseBluetoothConnected("{\"a2dp_conn\":1}"));
    EXPECT_FALSE(parseBluetoothConnected("{\"a2dp_conn\":0}"));
    EXPECT_FALSE(parseBluetoothConnected("{}"));
    EXPECT_FALSE(parseBluetoothConnected("not json"));

    const auto on = parseAutoSwitch("{\"uwb_bt_auto\":1}");
    EXPECT_TRUE(on.readable);
    EXPECT_EQ(on.value, true);
    // Readable without a value is a state of its own: the handler of parameter 38 then writes a
    // default, which it does not do for unreadable text.
    const auto absent = parseAutoSwitch("{}");
    EXPECT_TRUE(absent.readable);
    EXPECT_EQ(absent.value, std::nullopt);
    // "[1,2]" is valid JSON but not an object, so it counts as unreadable too.
    for (const char* unreadable : {"", "{\"uwb_bt_a", "[1,2]", "\xc3"})
        EXPECT_FALSE(parseAutoSwitch(unreadable).readable) << unreadable;

    EXPECT_EQ(configexText(true), "{\"uwb_bt_auto\":1}");
    EXPECT_EQ(configexText(false), "{\"uwb_bt_auto\":0}");
}

TEST(EventValues, TheKnobCountsAsHeldWhileDownAndFor300MsAfterRelease)
{
    // 299 ms after the release still counts as held; exactly 300 ms, on the next line, does not.
    EXPECT_TRUE(knobStillHeld(10'000, 9'701, false));
    EXPECT_FALSE(knobStillHeld(10'000, 9'700, false));
    EXPECT_TRUE(knobStillHeld(10'000, 0, true));
    // Never released: the release time is 0.
    EXPECT_FALSE(knobStillHeld(1'700'000'000'000, 0, false));
}
