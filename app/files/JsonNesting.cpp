/*
 * Walks a JSON text once, left to right, to find nesting beyond a given depth, an end right after
 * a minus, or the first number that would be misread. The run loop takes one step per pass for the
 * innermost open container. A vector of open containers stands in for the call stack: push adds a
 * level, close removes it and marks the parent as having a value. The steps share one read
 * position, so each must leave it where the next expects it. A false from a step ends the loop;
 * stop then tells a verdict from a plain syntax error.
 */
#include "files/JsonNesting.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace norvik::files
{
namespace
{
using Pointer = juce::String::CharPointerType;

// Each step mirrors a branch of juce::JSONParser; a step returns false where
// the parser would throw, which ends the parse at the depth reached so far.
class ParserWalk
{
public:
    // Keeps pointers into the text and no copy of it, so the text must outlive the walk.
    explicit ParserWalk(const juce::String& text) : start(text.getCharPointer()), current(start) {}

    JsonNesting run(int maxDepth)
    {
        // parseObjectOrArray: anything but '{' or '[' ends the parse at once.
        skipWhitespace();
        if (!openContainer(maxDepth))
            return result(JsonNesting::Verdict::safe);

        // The loop ends when the outermost container closes, so text after it is not looked at:
        // "[1] x" ends at the bracket.
        while (!open.empty() && stop == JsonNesting::Verdict::safe)
        {
            const bool goesOn = open.back().inObject ? objectStep(maxDepth) : arrayStep(maxDepth);
            if (!goesOn)
                break;
        }
        // A depth or minus verdict goes before a misread number. A misread number is still
        // reported when the text turns out broken further on, as in "[--1 x".
        if (stop == JsonNesting::Verdict::safe && firstMisreadNumber)
            return result(JsonNesting::Verdict::misreadNumber, *firstMisreadNumber);
        return result(stop);
    }

private:
    struct Container
    {
        bool inObject;
        // Between elements: a ',' or the closing bracket comes next.
        bool afterValue = false;
    };

    juce::juce_wchar readChar() { return current.getAndAdvance(); }
    juce::juce_wchar peekChar() const { return *current; }
    void skipWhitespace() { current = current.findEndOfWhitespace(); }

    bool matchIf(char c)
    {
        if (peekChar() != static_cast<juce::juce_wchar>(c))
            return false;
        ++current;
        return true;
    }

    // Characters matched before a mismatch stay consumed, which does not matter because a failed
    // match ends the walk.
    bool matchString(const char* t)
    {
        while (*t != 0)
            if (!matchIf(*t++))
                return false;
        return true;
    }

    JsonNesting result(JsonNesting::Verdict verdict) const { return result(verdict, current); }

    JsonNesting result(JsonNesting::Verdict verdict, Pointer at) const
    {
        JsonNesting nesting;
        nesting.verdict = verdict;
        if (verdict != JsonNesting::Verdict::safe)
            for (auto i = start; i < at && !i.isEmpty(); ++i)
            {
                ++nesting.column;
                if (*i == '\n')
                {
                    nesting.column = 1;
                    ++nesting.line;
                }
            }
        return nesting;
    }

    // After matchIf('{') or matchIf('[') in parseObjectOrArray, or readChar()
    // of one in parseAny: the parser enters parseObject or parseArray.
    bool push(bool object, int maxDepth)
    {
        open.push_back({object});
        // The new level is counted before the test, so maxDepth levels may be open at once: with
        // 2, "[[" passes and a third bracket is too deep.
        if (static_cast<int>(open.size()) > maxDepth)
        {
            // The false alone would look like a syntax error to the loop in run; stop carries the
            // reason.
            stop = JsonNesting::Verdict::tooDeep;
            return false;
        }
        return true;
    }

    bool openContainer(int maxDepth)
    {
        if (matchIf('{'))
            return push(true, maxDepth);
        if (matchIf('['))
            return push(false, maxDepth);
        return false;
    }

    // The container on top has ended; its parent has a value now.
    void close()
    {
        open.pop_back();
        // With the outermost container gone there is no parent to mark, and the empty stack ends
        // the loop in run.
        if (!open.empty())
            open.back().afterValue = true;
    }

    bool arrayStep(int maxDepth)
    {
        // This reference dies when push grows the vector or close pops it, so afterValue is
        // changed before either and not touched later.
        auto& array = open.back();
        skipWhitespace();
        if (array.afterValue)
        {
            // After a comma the next step takes the value branch below. That branch accepts a
            // closing bracket too, so "[1,]" ends as an array.
            array.afterValue = false;
            if (matchIf(','))
                return true;
            if (matchIf(']'))
            {
                close();
                return true;
            }
            return false;
        }

        if (matchIf(']'))
        {
            close();
            return true;
        }
        // parseAny would read the terminator and step over it, so the end is caught while the
        // position is still on it.
        if (peekChar() == 0)
            return false;
        return parseAny(maxDepth);
    }

    bool objectStep(int maxDepth)
    {
        auto& object = open.back();
        skipWhitespace();
        if (object.afterValue)
        {
            object.afterValue = false;
            if (matchIf(','))
                return true;
            if (matchIf('}'))
            {
                close();
                return true;
            }
            return false;
        }

        // Taken without a way back: any character other than a brace or a quote ends the walk, so
        // nobody reads on from here.
        const auto c = readChar();
        if (c == '}')
        {
            close();
            return true;
        }
        // Names need double quotes, while parseAny also takes values in single quotes.
        if (c == 0 || c != '"')
            return false;

        // The name becomes an Identifier, which must not be empty.
        bool nameIsEmpty = true;
        if (!parseString('"', nameIsEmpty) || nameIsEmpty)
            return false;

        skipWhitespace();
        if (readChar() != ':')
            return false;
        return parseAny(maxDepth);
    }

    // A value inside the container on top; a container value is pushed and
    // walked by the loop, any other value leaves the top container after it.
    bool parseAny(int maxDepth)
    {
        skipWhitespace();
        // For a negative number this is the place of its minus, which is the place reported if the
        // number is misread.
        const auto originalLocation = current;
        bool isEmpty = true;
        bool parsed = false;

        switch (readChar())
        {
        case '{':
            return push(true, maxDepth);
        case '[':
            return push(false, maxDepth);
        case '"':
            parsed = parseString('"', isEmpty);
            break;
        case '\'':
            parsed = parseString('\'', isEmpty);
            break;
        case '-':
        {
            const auto afterMinus = current;
            skipWhitespace();
            // parseNumber takes the next character unseen; at the text's end
            // it would step over the terminator and read on.
            if (*current.getAddress() == 0)
            {
                // Blanks are already skipped, so "[-" and "[- " both end here. Setting stop keeps
                // this apart from an ordinary syntax error.
                stop = JsonNesting::Verdict::endsAfterMinus;
                return false;
            }
            parsed = parseNumber(originalLocation, current != afterMinus);
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            // Puts the digit back, since parseNumber reads the first character itself, just as it
            // does after a minus.
            current = originalLocation;
            parsed = parseNumber(originalLocation, false);
            break;
        case 't':
            parsed = matchString("rue");
            break;
        case 'f':
            parsed = matchString("alse");
            break;
        case 'n':
            parsed = matchString("ull");
            break;
        default:
            break;
        }

        // A string, number or literal is complete here. A container is not: its parent is marked
        // by close when it ends.
        if (parsed)
            open.back().afterValue = true;
        return parsed;
    }

    bool parseString(juce::juce_wchar quote, bool& isEmpty)
    {
        for (;;)
        {
            auto c = readChar();
            if (c == quote)
                return true;

            if (c == '\\')
            {
                // The escaped character is read after the quote test above, so an escaped quote
                // does not end the string.
                c = readChar();
                if (c == 'u')
                {
                    c = 0;
                    for (int i = 4; --i >= 0;)
                    {
                        const auto digitValue = juce::CharacterFunctions::getHexDigitValue(readChar());
                        if (digitValue < 0)
                            return false;
                        // Each hex digit shifts the earlier ones up by four bits: 0041 gives 0, 0,
                        // 4 and then 4 * 16 + 1 = 65.
                        c = static_cast<juce::juce_wchar>((c << 4) + static_cast<juce::juce_wchar>(digitValue));
                    }
                }
                // The other escapes give characters that are not 0, or keep c.
                else if (c == 'a' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')
                {
                    c = 1;
                }
            }

            if (c == 0)
                return false;
            isEmpty = false;
        }
    }

    static bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // misread: the number at numberStart already differs from its text (a
    // blank after its minus).
    bool parseNumber(Pointer numberStart, bool misread)
    {
        const auto originalPos = current;
        const auto first = readChar();
        // A non-digit is noted, not refused. In "--1" the second minus counts as '-' - '0' = -3,
        // then -3 * 10 + 1 = -29, which the first minus turns into 29.
        if (!isDigit(first))
            misread = true;

        // The parser adds the integer digits up in a signed 64-bit value.
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        // For a misread number the sum no longer matters; 0 avoids starting from a character that
        // is no digit.
        std::uint64_t magnitude = misread ? 0 : static_cast<std::uint64_t>(first - '0');
        const bool leadingZero = first == '0';

        for (;;)
        {
            const auto lastPos = current;
            const auto c = readChar();
            const auto digit = static_cast<int>(c) - '0';

            if (juce::isPositiveAndBelow(digit, 10))
            {
                const auto d = static_cast<std::uint64_t>(digit);
                // Dividing tests the limit without overflowing. With magnitude 922337203685477580
                // a next digit 7 just fits, while for 8 the quotient is one lower and the number
                // is misread. A digit after a leading zero, as in "012", is no JSON number either.
                if (leadingZero || magnitude > (largest - d) / 10)
                    misread = true;
                else
                    magnitude = magnitude * 10 + d;
                continue;
            }

            if (c == 'e' || c == 'E' || c == '.')
            {
                // Fractions and exponents are read again from the first character. A misread found
                // in the integer digits stays, so "01.5" is noted whatever the second reading
                // says.
                current = originalPos;
                if (!skipDoubleText())
                    misread = true;
                noteNumber(numberStart, misread);
                return true;
            }

            if (juce::CharacterFunctions::isWhitespace(c) || c == ',' || c == '}' || c == ']' || c == 0)
            {
                // Puts the delimiter back: the container's next step must see the comma or bracket
                // itself, and the terminator must not be passed.
                current = lastPos;
                noteNumber(numberStart, misread);
                return true;
            }
            return false;
        }
    }

    // Steps over what juce::CharacterFunctions::readDoubleValue takes (without
    // calling it: its exponent overflows on long digit runs). True when that
    // is a JSON number with an exponent the reader can add up.
    bool skipDoubleText()
    {
        // Kept so that text without a single digit can be given back whole.
        const auto numberStart = current;
        bool strict = true;
        if (peekChar() == '-' || peekChar() == '+')
        {
            ++current;
            strict = false;
        }

        const auto lower = [](juce::juce_wchar c) { return juce::CharacterFunctions::toLowerCase(c); };
        if (const auto c = lower(peekChar()); c == 'n' || c == 'i')
        {
            const char* rest = c == 'n' ? "an" : "nf";
            if (lower(current[1]) == static_cast<juce::juce_wchar>(rest[0]) &&
                lower(current[2]) == static_cast<juce::juce_wchar>(rest[1]))
                current += 3;
            else
                current = numberStart;
            return false;
        }

        int integerDigits = 0;
        int fractionDigits = 0;
        bool point = false;
        juce::juce_wchar firstDigit = 0;
        // A second point ends the number: "1.2.3" is taken up to "1.2", and the container's next
        // step then fails on the rest.
        for (;; ++current)
        {
            const auto c = peekChar();
            if (isDigit(c))
            {
                if (point)
                    ++fractionDigits;
                else if (integerDigits++ == 0)
                    firstDigit = c;
            }
            else if (!point && c == '.')
            {
                point = true;
            }
            else
            {
                break;
            }
        }
        if (integerDigits + fractionDigits == 0)
        {
            current = numberStart;
            return false;
        }
        // Such text is still stepped over but is no JSON number: no integer digit, a leading zero
        // as in "01.5", or a point without digits after it as in "1.".
        if (integerDigits == 0 || (firstDigit == '0' && integerDigits > 1) || (point && fractionDigits == 0))
            strict = false;

        if (peekChar() == 'e' || peekChar() == 'E')
        {
            const auto startOfExponent = current;
            ++current;
            if (peekChar() == '-' || peekChar() == '+')
                ++current;
            // The reader skips leading zeros and adds the rest up in an int.
            constexpr int maxExponentDigits = 5;
            int digits = 0;
            int significant = 0;
            // Zeros count only after the first other digit. "e0010" has 4 digits, 2 of them
            // significant; "e99999" still passes, and "e100000" has 6 and is misread.
            for (; isDigit(peekChar()); ++current, ++digits)
                if (significant > 0 || peekChar() != '0')
                    ++significant;
            if (digits == 0)
            {
                // An 'e' without digits is not part of the number. It is given back, and the
                // container's next step fails on it.
                current = startOfExponent;
                strict = false;
            }
            else if (significant > maxExponentDigits)
            {
                strict = false;
            }
        }
        return strict;
    }

    void noteNumber(Pointer numberStart, bool misread)
    {
        // Numbers are met in text order, so keeping the first one reports the earliest place.
        if (misread && !firstMisreadNumber)
            firstMisreadNumber = numberStart;
    }

    const Pointer start;
    Pointer current;
    std::vector<Container> open;
    JsonNesting::Verdict stop = JsonNesting::Verdict::safe;
    std::optional<Pointer> firstMisreadNumber;
};
} // namespace

JsonNesting JsonNesting::walk(const juce::String& text, int maxDepth) { return ParserWalk(text).run(maxDepth); }
} // namespace norvik::files
