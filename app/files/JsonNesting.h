#pragma once

#include <juce_core/juce_core.h>

namespace norvik::files
{
// What parsing a text with juce::JSON::parse would do to the stack, found
// without recursion. JUCE's parser recurses once per nesting level and has no
// limit, and its number reader takes the character after a '-' whatever it is
// (even the text's end), so this walk reads the text exactly as the parser
// does: the same character pointer calls and the same branches, stopping
// where the parser would stop. On the way it notes numbers the parser would
// read as another number (its reader takes "--1" as 29 and overflows on
// long digit runs): what reads is only a JSON number whose digits fit.
struct JsonNesting
{
    enum class Verdict
    {
        // The parser stays within the depth (and then succeeds or fails by itself).
        safe,
        // The parser would go deeper than the depth.
        tooDeep,
        // The text ends right after a '-': the parser would read past its end.
        endsAfterMinus,
        // Otherwise safe, but a number is no JSON number, or its integer
        // digits or exponent do not fit the parser's reader.
        misreadNumber,
    };

    Verdict verdict = Verdict::safe;
    // Where the walk stopped for a verdict other than safe (for
    // misreadNumber, where that number starts), counted as the parser counts
    // the places of its errors.
    int line = 1;
    int column = 1;

    static JsonNesting walk(const juce::String& text, int maxDepth);
};
} // namespace norvik::files
