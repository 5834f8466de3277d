/*
 * Checks, by tables of input and expected text, the helpers that shape a log line: the thread id
 * column, the line ends, the trimmed end and the time text. The time cases run on FilesTest
 * because their text depends on the process's time zone.
 */
#include "TestEnvironment.h"

#include "files/LogLine.h"

namespace
{
using namespace norvik::files;

TEST(LogLine, ThreadIdTakesSevenColumns)
{
    // Shorter ids are padded with spaces on the left; longer ones lose their leading digits, so
    // 12345678 becomes 2345678.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {4242, "   4242"}, {0, "      0"}, {1234567, "1234567"}, {12345678, "2345678"}, {123456789, "3456789"},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(threadIdColumn(id), juce::String(expected)) << id;
}

TEST(LogLine, LoneLineFeedsBecomeCrLf)
{
    const std::pair<const char*, const char*> cases[] = {
        {"one\ntwo\nthree", "one\r\ntwo\r\nthree"},
        {"kept\r\npair", "kept\r\npair"},
        {"lone\rcarriage return", "lone\rcarriage return"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n\n", "\r\r\n\r\n"},
        {"no line feed", "no line feed"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(withCrLfLineEnds(text), juce::String(expected)) << juce::String(text).quoted();
}

TEST(LogLine, TrailingLineFeedsAreDropped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"text\n\n", "text"}, {"a\nb\n", "a\nb"}, {"ends in CR LF\r\n", "ends in CR LF\r"},
        {"\n", ""},           {"none", "none"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(withoutTrailingLineFeeds(text), juce::String(expected)) << juce::String(text).quoted();
}

class LogTimeText : public FilesTest
{
};

TEST_F(LogTimeText, PositiveOffsetIsDroppedOthersStay)
{
    const auto instant = utcMillis(2025, 3, 14, 7, 26, 53, 589);
    // A POSIX zone counts hours west of UTC: YST3:30 lies 3 h 30 min behind it, so 07:26 becomes
    // 03:56 with the offset -03:30.
    const std::pair<const char*, const char*> cases[] = {
        {plusTwoZone, "2025-03-14T09:26:53.589"},
        {"UTC0", "2025-03-14T07:26:53.589Z"},
        {"YST3:30", "2025-03-14T03:56:53.589-03:30"},
    };
    for (const auto& [zone, expected] : cases)
    {
        setTimeZone(zone);
        EXPECT_EQ(logTimeText(instant), juce::String(expected)) << zone;
    }
}
} // namespace
