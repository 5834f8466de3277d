/*
 * Builds log lines as UTF-8 bytes. formatLogLine appends the time, the optional thread id column
 * and the text to one std::string. The juce::String functions wrap the same byte helpers, so a
 * piece made alone looks like the same piece inside a line. Nothing here keeps state between
 * calls.
 */
#include "files/LogLine.h"

#include "files/TimeText.h"

#include <cstdio>
#include <cstring>

namespace norvik::files
{
namespace
{
void appendThreadIdColumn(std::string& out, std::uint64_t threadId)
{
    // Id 4242 becomes three spaces and "4242"; id 123456789 has nine digits, so the copy starts at
    // the third and gives "3456789".
    constexpr int columns = 7;
    char digits[24];
    const int length = std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(threadId));
    if (length > columns)
        out.append(digits + length - columns, columns);
    else
        out.append(static_cast<size_t>(columns - length), ' ').append(digits, static_cast<size_t>(length));
}

// UTF-8 never uses the bytes of CR and LF inside a multi-byte character, so
// the conversion can work on bytes.
void appendWithCrLf(std::string& out, const char* text, size_t size)
{
    // Starts from what out already ends with, so a carriage return there pairs with a line feed at
    // the start of text.
    char previous = out.empty() ? '\0' : out.back();
    for (size_t start = 0; start < size;)
    {
        const auto* lineFeed = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        const size_t end = lineFeed != nullptr ? static_cast<size_t>(lineFeed - text) : size;
        out.append(text + start, end - start);
        if (end > start)
            previous = text[end - 1];
        if (lineFeed == nullptr)
            break;
        // For "a\n\nb" the second line feed finds previous set to '\n', not '\r', so it gets its
        // own carriage return: "a\r\n\r\nb".
        if (previous != '\r')
            out += '\r';
        out += '\n';
        previous = '\n';
        start = end + 1;
    }
}

size_t withoutTrailingLineFeeds(const char* text, size_t size)
{
    while (size > 0 && text[size - 1] == '\n')
        --size;
    return size;
}
} // namespace

juce::String logTimeText(juce::int64 millisSinceEpoch)
{
    return toTimeText(millisSinceEpoch).upToFirstOccurrenceOf("+", false, false);
}

juce::String threadIdColumn(std::uint64_t threadId)
{
    std::string column;
    appendThreadIdColumn(column, threadId);
    return juce::String(column);
}

juce::String withCrLfLineEnds(const juce::String& text)
{
    std::string converted;
    appendWithCrLf(converted, text.toRawUTF8(), std::strlen(text.toRawUTF8()));
    return juce::String::fromUTF8(converted.data(), static_cast<int>(converted.size()));
}

juce::String withoutTrailingLineFeeds(const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto size = withoutTrailingLineFeeds(bytes, std::strlen(bytes));
    return juce::String::fromUTF8(bytes, static_cast<int>(size));
}

std::string formatLogLine(juce::int64 millisSinceEpoch, std::optional<std::uint64_t> threadId, const juce::String& text,
                          bool dropTrailingLineFeeds)
{
    // strlen, not getNumBytesAsUTF8, which steps through the text character by character.
    const auto* bytes = text.toRawUTF8();
    auto size = std::strlen(bytes);
    if (dropTrailingLineFeeds)
        size = withoutTrailingLineFeeds(bytes, size);

    std::string line;
    // Leaves room for the head of the line and one added carriage return per 32 bytes; text with
    // more line feeds only makes the string grow.
    line.reserve(size + size / 32 + 64);
    line += "[ ";
    const auto timeStart = line.size();
    appendTimeText(line, millisSinceEpoch);
    // The search starts at the time, and the text is appended later, so a "+" in the text is never
    // cut.
    if (const auto plus = line.find('+', timeStart); plus != std::string::npos)
        line.resize(plus);
    if (threadId)
    {
        line += ", ";
        appendThreadIdColumn(line, *threadId);
    }
    line += " ] ";
    appendWithCrLf(line, bytes, size);
    line += "\r\n";
    return line;
}
} // namespace norvik::files
