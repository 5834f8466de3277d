// Reported value texts turned into their message's value type, or dropped.

#include <gtest/gtest.h>

#include "versions/ReportedValue.h"

namespace norvik::kalvostar
{
namespace
{

// One value text, the message descriptor it is read against, and the result.
struct Case
{
    PackedStructView descriptor;
    std::string text;
    // Empty when the text must be dropped because it does not fit the type.
    std::optional<ParamValue> value;
};

TEST(ReportedValue, TextsBecomeTheirMessagesTypeOrAreDropped)
{
    const PackedStructView rate{"usb_sample_rate", {1, 1, 1, 0, 1, 1, 1, 0}, "u", 4, "USB sample rate"};
    // One byte wide, so 255 passes and 256 is dropped, though the result is still held as a
    // uint32_t.
    const PackedStructView byte{"small", {0, 1, 1, 0, 1, 0, 0, 0}, "u", 1, "one byte"};
    // Signed and two bytes wide: -32768 is just accepted, 40000 is beyond 32767.
    const PackedStructView level{"level", {0, 1, 1, 0, 1, 0, 0, 0}, "i", 2, "signed"};
    const PackedStructView ratio{"ratio", {0, 1, 1, 0, 1, 0, 0, 0}, "f", 4, "float"};
    // A text message takes its value unchanged. The size of 1 does not limit it, as the long text
    // below shows.
    const PackedStructView mode{"mode", {0, 1, 1, 0, 1, 1, 0, 0}, "c", 1, "Audio mode"};
    const Case cases[] = {
        {rate, "48000", ParamValue(uint32_t{48000})},
        {rate, " 96000 ", ParamValue(uint32_t{96000})},
        {rate, "fast", std::nullopt},
        {rate, "-1", std::nullopt},
        {rate, "4294967296", std::nullopt},
        {rate, "48000Hz", std::nullopt},
        {rate, "", std::nullopt},
        {byte, "255", ParamValue(uint32_t{255})},
        {byte, "256", std::nullopt},
        {level, "-32768", ParamValue(int32_t{-32768})},
        {level, "40000", std::nullopt},
        {level, "+12", ParamValue(int32_t{12})},
        {level, "+-12", std::nullopt},
        {ratio, "+-3.5", std::nullopt},
        {ratio, "-3.5", ParamValue(-3.5f)},
        {ratio, "x", std::nullopt},
        {mode, "anything=at all", ParamValue(std::string("anything=at all"))},
    };
    // The table covers blanks around a number, which are allowed, and trailing letters, an empty
    // text or a double sign, which are not.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.descriptor.name) + " " + c.text);
        EXPECT_EQ(reportedValueFor(c.descriptor, c.text), c.value);
    }
}

} // namespace
} // namespace norvik::kalvostar
