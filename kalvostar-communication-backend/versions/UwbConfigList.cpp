/*
 * Converts between the bracketed number list and its four or five byte values. Both parsers share
 * one reader that collects the numbers and one step that cuts them to bytes; the exact parser puts
 * a range check in between, so it refuses what the lenient one wraps. The formatter writes the
 * values back as text, and the switch function interprets a fifth number separately, by region.
 */
#include "versions/UwbConfigList.h"

#include <vector>

#include "versions/TextNumbers.h"

namespace norvik::kalvostar
{
namespace
{

// The numbers between the first "[" and the first "]"; none for a malformed list.
std::optional<std::vector<int>> readList(const std::string& text)
{
    const auto open = text.find('[');
    const auto close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::vector<int>{};
    const std::string inner = text.substr(open + 1, close - open - 1);
    std::vector<int> numbers;
    std::size_t position = 0;
    while (!inner.empty())
    {
        // An empty piece in the middle, as in "[3,,5]", has no digits and voids the whole list,
        // while a comma right before the bracket just ends it: "[3,9,5,1,]" gives four numbers.
        const auto comma = inner.find(',', position);
        const auto number = versions::leadingInt(
            inner.substr(position, comma == std::string::npos ? std::string::npos : comma - position));
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string::npos)
            break;
        position = comma + 1;
        if (position >= inner.size())
            break;
    }
    return numbers;
}

UwbConfigValues valuesOf(const std::vector<int>& numbers)
{
    UwbConfigValues values;
    if (numbers.size() < 4)
        return values;
    // Wraps rather than clamps: 300 becomes 44 and -1 becomes 255.
    values.value0 = static_cast<uint8_t>(numbers[0] & 0xFF);
    values.value1 = static_cast<uint8_t>(numbers[1] & 0xFF);
    values.value2 = static_cast<uint8_t>(numbers[2] & 0xFF);
    values.value3 = static_cast<uint8_t>(numbers[3] & 0xFF);
    if (numbers.size() >= 5)
        values.value4 = static_cast<uint8_t>(numbers[4] & 0xFF);
    return values;
}

} // namespace

UwbConfigValues parseUwbConfigList(const std::string& text)
{
    const auto numbers = readList(text);
    return numbers ? valuesOf(*numbers) : UwbConfigValues{};
}

std::optional<UwbConfigValues> parseUwbConfigListExact(const std::string& text)
{
    const auto numbers = readList(text);
    if (!numbers || numbers->size() < 4)
        return std::nullopt;
    // Numbers after the fifth are not checked because valuesOf drops them.
    for (std::size_t i = 0; i < numbers->size() && i < 5; ++i)
        if ((*numbers)[i] < 0 || (*numbers)[i] > 255)
            return std::nullopt;
    return valuesOf(*numbers);
}

std::string formatUwbConfigList(const UwbConfigValues& values)
{
    std::string text = "[" + std::to_string(values.value0) + "," + std::to_string(values.value1) + "," +
                       std::to_string(values.value2) + "," + std::to_string(values.value3);
    if (values.value4)
        text += "," + std::to_string(*values.value4);
    return text + "]";
}

// Region 3 with value 6 turns the switch on for a fifth number of 24 and off for 18. A fifth of 0
// matches no pair, so the caller must have given switchOn a value beforehand.
void uwbConfigSwitchState(int region, int regionValue, int fifth, bool& switchOn)
{
    const bool europeOrAmerica =
        (region == 1 && regionValue == 17) || (region == 2 && (regionValue == 17 || regionValue == 19));
    const bool japanOrKorea = region == 3 && (regionValue == 6 || regionValue == 7);
    if (europeOrAmerica && (fifth == 30 || fifth == 37))
        switchOn = fifth == 30;
    else if (japanOrKorea && (fifth == 24 || fifth == 18))
        switchOn = fifth == 24;
}

} // namespace norvik::kalvostar
