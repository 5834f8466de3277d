#include "versions/ReportedValue.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

#include "versions/TextNumbers.h"

namespace norvik::kalvostar
{
namespace
{

template <typename T>
std::optional<T> whole(std::string_view text)
{
    text = versions::trimBlanks(text);
    // One sign at most: "+" is dropped here, so "+-1" must not become -1.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A whole number that a message of `size` bytes can hold: one and two bytes
// take only their narrow range, longer messages the full 32 bits.
template <typename T, typename Narrow1, typename Narrow2>
std::optional<ParamValue> fitting(std::string_view text, uint64_t size)
{
    const auto value = whole<T>(text);
    if (!value || (size == 1 && !std::in_range<Narrow1>(*value)) || (size == 2 && !std::in_range<Narrow2>(*value)))
        return std::nullopt;
    return ParamValue(*value);
}

} // namespace

std::optional<ParamValue> reportedValueFor(const PackedStructView& descriptor, const std::string& text)
{
    switch (descriptor.typeLetter())
    {
    case 'u':
        return fitting<uint32_t, uint8_t, uint16_t>(text, descriptor.size);
    case 'i':
        return fitting<int32_t, int8_t, int16_t>(text, descriptor.size);
    case 'f':
    {
        const auto value = whole<float>(text);
        return value ? std::optional<ParamValue>(ParamValue(*value)) : std::nullopt;
    }
    default:
        return ParamValue(text);
    }
}

} // namespace norvik::kalvostar
