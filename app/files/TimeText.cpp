#include "files/TimeText.h"

namespace norvik::files
{
juce::String toTimeText(juce::int64 millisSinceEpoch)
{
    return juce::Time(millisSinceEpoch).toISO8601(true);
}

juce::int64 fromTimeText(const juce::String& text)
{
    return juce::Time::fromISO8601(text).toMilliseconds();
}
} // namespace norvik::files
