#include "files/LogLine.h"

namespace norvik::files
{
juce::String logTimeText(juce::Time time) { return time.toISO8601(true).upToFirstOccurrenceOf("+", false, false); }

juce::String threadIdColumn(std::uint64_t threadId)
{
    constexpr int columns = 7;
    auto digits = juce::String(static_cast<juce::uint64>(threadId));
    if (digits.length() > columns)
        digits = digits.getLastCharacters(columns);
    return digits.paddedLeft(' ', columns);
}

juce::String withCrLfLineEnds(const juce::String& text)
{
    juce::String result;
    result.preallocateBytes(text.getNumBytesAsUTF8() + 16);

    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n' && previous != '\r')
            result << '\r';
        result << juce::String::charToString(c);
        previous = c;
    }
    return result;
}

juce::String withoutTrailingLineFeeds(const juce::String& text)
{
    int end = text.length();
    while (end > 0 && text[end - 1] == '\n')
        --end;
    return text.substring(0, end);
}
} // namespace norvik::files
