#include "files/TimeText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace norvik::files
{
namespace
{
// One day inside the years the reader's four-digit year can carry, so that
// no local offset takes the written year out of 0000 to 9999.
constexpr juce::int64 earliestWritable = -62135510400000; // 0001-01-02T00:00:00Z
constexpr juce::int64 latestWritable = 253402214399999;   // 9999-12-30T23:59:59.999Z

struct ShownTime
{
    std::tm fields{};
    int millis = 0;
    int offsetMinutes = 0;
};

// The local calendar fields of a time, and the offset the text names.
ShownTime showLocally(juce::int64 millisSinceEpoch)
{
    const auto millis = std::clamp(millisSinceEpoch, earliestWritable, latestWritable);
    // Floor division: -1 ms is 23:59:59.999 of the day before, not 00:00:-0.001.
    auto seconds = millis / 1000;
    if (millis % 1000 < 0)
        --seconds;

    ShownTime shown;
    shown.millis = static_cast<int>(millis - seconds * 1000);

    auto whole = static_cast<std::time_t>(seconds);
    if (::localtime_r(&whole, &shown.fields) == nullptr)
    {
        ::gmtime_r(&whole, &shown.fields);
        return shown;
    }

    // The text carries the offset in whole minutes; an offset with seconds
    // (local mean time of old zone rules) moves the shown time to match it.
    const auto offsetSeconds = static_cast<long>(shown.fields.tm_gmtoff);
    shown.offsetMinutes = static_cast<int>(offsetSeconds / 60);
    if (offsetSeconds % 60 != 0)
    {
        auto moved = static_cast<std::time_t>(seconds + shown.offsetMinutes * 60L);
        ::gmtime_r(&moved, &shown.fields);
    }
    return shown;
}
} // namespace

void appendTimeText(std::string& out, juce::int64 millisSinceEpoch)
{
    const auto shown = showLocally(millisSinceEpoch);
    const auto& f = shown.fields;

    char text[48];
    int length = std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.tm_year + 1900, f.tm_mon + 1,
                               f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, shown.millis);
    if (shown.offsetMinutes == 0)
    {
        text[length++] = 'Z';
    }
    else
    {
        const auto magnitude = std::abs(shown.offsetMinutes);
        length += std::snprintf(text + length, sizeof(text) - static_cast<size_t>(length), "%c%02d:%02d",
                                shown.offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    }
    out.append(text, static_cast<size_t>(length));
}

juce::String toTimeText(juce::int64 millisSinceEpoch)
{
    std::string text;
    appendTimeText(text, millisSinceEpoch);
    return juce::String(text);
}

juce::int64 fromTimeText(const juce::String& text) { return juce::Time::fromISO8601(text).toMilliseconds(); }

juce::String fileNameTimeText(juce::int64 millisSinceEpoch)
{
    const auto& f = showLocally(millisSinceEpoch).fields;
    return juce::String::formatted("%04d-%02d-%02d-%02d-%02d-%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                                   f.tm_hour, f.tm_min, f.tm_sec);
}

bool isTimeText(const juce::String& text)
{
    if (fromTimeText(text) != 0)
        return true;

    // The reader fails on the form alone, never on the year's value, so a
    // readable text of the epoch becomes a non-zero time once its year moves.
    if (!text.startsWith("1970") && !text.startsWith("1969"))
        return false;
    return fromTimeText("1980" + text.substring(4)) != 0;
}

juce::int64 wallMillis(const Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count();
}
} // namespace norvik::files
