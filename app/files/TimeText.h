#pragma once

#include "norvik/Clock.h"

#include <juce_core/juce_core.h>

#include <string>

namespace norvik::files
{
// Local ISO-8601 time with milliseconds and UTC offset ("Z" for a zero offset),
// the form the JSON files store times in. Every time gives text that
// fromTimeText reads back to it: times before 1970 included, a local offset
// with seconds (old zone rules) written as whole minutes with the time shifted
// to match, and times outside the years 1 to 9998 written as the nearest
// time inside them.
juce::String toTimeText(juce::int64 millisSinceEpoch);

// The same text, appended to out (for log lines, without building a juce::String).
void appendTimeText(std::string& out, juce::int64 millisSinceEpoch);

// Reads that form back; a text without an offset counts as UTC, anything
// unreadable gives 0.
juce::int64 fromTimeText(const juce::String& text);

// Local time as file names carry it: "2024-05-01-13-45-07".
juce::String fileNameTimeText(juce::int64 millisSinceEpoch);

// Whether fromTimeText can read the text (it gives 0 both for the epoch and
// for text it cannot read).
bool isTimeText(const juce::String& text);

// The clock's calendar time in milliseconds since 1970-01-01 UTC.
juce::int64 wallMillis(const Clock& clock);
} // namespace norvik::files
