#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Pieces of a log line, shared by the application log and the device-text log.
namespace norvik::files
{
// Local ISO-8601 time with milliseconds, cut before its first "+": a positive
// offset is dropped, "Z" and a negative offset stay.
juce::String logTimeText(juce::Time time);

// The thread id in decimal, right-aligned in 7 columns; longer ids keep their
// last 7 digits.
juce::String threadIdColumn(std::uint64_t threadId);

// Every line feed that does not follow a carriage return becomes CR LF.
juce::String withCrLfLineEnds(const juce::String& text);

juce::String withoutTrailingLineFeeds(const juce::String& text);
} // namespace norvik::files
