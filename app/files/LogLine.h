#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

// Pieces of a log line, shared by the application log and the device-text log.
namespace norvik::files
{
// Local ISO-8601 time with milliseconds, cut before its first "+": a positive
// offset is dropped, "Z" and a negative offset stay.
juce::String logTimeText(juce::int64 millisSinceEpoch);

// The thread id in decimal, right-aligned in 7 columns; longer ids keep their
// last 7 digits.
juce::String threadIdColumn(std::uint64_t threadId);

// Every line feed that does not follow a carriage return becomes CR LF.
juce::String withCrLfLineEnds(const juce::String& text);

juce::String withoutTrailingLineFeeds(const juce::String& text);

// The whole line as UTF-8 bytes: "[ time" + (", " + thread id column) + " ] "
// + text + CR LF, trailing line feeds of the text dropped when asked, every
// lone line feed written as CR LF. Takes time linear in the text's length.
std::string formatLogLine(juce::int64 millisSinceEpoch, std::optional<std::uint64_t> threadId, const juce::String& text,
                          bool dropTrailingLineFeeds);
} // namespace norvik::files
