#include "files/TimeText.h"

namespace norvik::files
{
juce::String toTimeText(juce::int64 millisSinceEpoch) { return juce::Time(millisSinceEpoch).toISO8601(true); }

juce::int64 fromTimeText(const juce::String& text) { return juce::Time::fromISO8601(text).toMilliseconds(); }

juce::String fileNameTimeText(juce::Time time) { return time.formatted("%Y-%m-%d-%H-%M-%S"); }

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
} // namespace norvik::files
