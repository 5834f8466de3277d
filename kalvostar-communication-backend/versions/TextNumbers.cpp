/*
 * Turns text into integers through one shared scanner. It skips blanks, takes at most one sign and
 * then digits, and reports a 64-bit value plus whether it saw a digit. The two public readers
 * differ in what they make of that: one rejects a text without digits or outside the int range,
 * the other gives a number regardless.
 */
#include "versions/TextNumbers.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace norvik::kalvostar::versions
{
namespace
{

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct Scanned
{
    bool digits = false;
    // The number, saturated to the 64-bit range.
    int64_t value = 0;
};

Scanned scan(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated negatively so that the lowest value fits as well.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    Scanned result;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        result.digits = true;
        const int digit = text[i] - '0';
        // Division rounds toward zero, so the test is exact: value * 10 - digit runs only when it
        // cannot pass the lowest value. Once saturated, further digits keep it there.
        result.value = result.value < (lowest + digit) / 10 ? lowest : result.value * 10 - digit;
    }
    if (!negative)
        result.value = result.value == lowest ? std::numeric_limits<int64_t>::max() : -result.value;
    return result;
}

} // namespace

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<int> leadingInt(std::string_view text)
{
    const auto scanned = scan(text);
    if (!scanned.digits || scanned.value < std::numeric_limits<int>::min() ||
        scanned.value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(scanned.value);
}

int atoiText(std::string_view text)
{
    // 4294967297 gives 1; a positive number past 64 bits saturates first, and the low 32 bits of
    // that maximum read as -1.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(scan(text).value)));
}

} // namespace norvik::kalvostar::versions
