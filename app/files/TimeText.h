#pragma once

#include <juce_core/juce_core.h>

namespace norvik::files
{
// Local ISO-8601 time with milliseconds and UTC offset ("Z" for a zero offset),
// the form the JSON files store times in.
juce::String toTimeText(juce::int64 millisSinceEpoch);

// Reads that form back; a text without an offset counts as UTC, anything
// unreadable gives 0.
juce::int64 fromTimeText(const juce::String& text);

// Local time as file names carry it: "2024-05-01-13-45-07".
juce::String fileNameTimeText(juce::Time time);

// Whether fromTimeText can read the text (it gives 0 both for the epoch and
// for text it cannot read).
bool isTimeText(const juce::String& text);
} // namespace norvik::files
