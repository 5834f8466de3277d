#include "versions/ReportedValue.h"

#include <charconv>
#include <cstdint>
#include <string_view>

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
    T value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ParamValue> reportedValueFor(const PackedStructView& descriptor, const std::string& text)
{
    const auto size = descriptor.size;
    switch (descriptor.typeLetter())
    {
    case 'u':
    {
        const auto value = whole<uint32_t>(text);
        if (!value || (size == 1 && *value > 0xFF) || (size == 2 && *value > 0xFFFF))
            return std::nullopt;
        return ParamValue(*value);
    }
    case 'i':
    {
        const auto value = whole<int32_t>(text);
        if (!value || (size == 1 && (*value < -128 || *value > 127))
            || (size == 2 && (*value < -32768 || *value > 32767)))
            return std::nullopt;
        return ParamValue(*value);
    }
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
