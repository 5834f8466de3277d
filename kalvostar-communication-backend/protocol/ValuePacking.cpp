/*
 * Converts between a message's raw bytes and typed values, with the descriptor's type letter
 * choosing the type and the view's length choosing the width. Both directions share the
 * little-endian helpers, and integers pass through one template per direction, instantiated for
 * signed and unsigned. No state is kept, so any locking of the bytes is up to the caller.
 */
#include "protocol/ValuePacking.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace norvik::kalvostar
{

namespace
{
template <typename T>
const T& expect(const ParamValue& value, const char* typeName)
{
    // Matches the held alternative exactly, without conversion: an int32_t given to a 'u' message
    // throws even if its number would fit.
    if (const auto* held = std::get_if<T>(&value))
        return *held;
    throw std::runtime_error(std::string("Variant type mismatch. Expected ") + typeName + ".");
}

// One- and two-byte views take only what fits; longer ones get the low bytes unchecked.
template <typename Narrow1, typename Narrow2, typename T>
void packInteger(const ParamValue& value, const char* typeName, std::span<uint8_t> target)
{
    const T number = expect<T>(value, typeName);
    // The check precedes the write because toLittleEndian truncates silently: unsigned 300 is
    // refused for one byte, but becomes 0x2C 0x01 in two.
    if ((target.size() == 1 && !std::in_range<Narrow1>(number)) ||
        (target.size() == 2 && !std::in_range<Narrow2>(number)))
        throw std::runtime_error("Overflow error");
    toLittleEndian(number, target);
}

// An empty view reads as zero of the type; a length other than 1, 2 or 4 as a signed zero.
template <typename Narrow1, typename Narrow2, typename T>
ParamValue unpackInteger(std::span<const uint8_t> bytes)
{
    switch (bytes.size())
    {
    case 0:
        return T{0};
    case 1:
        // Reading through the narrow type settles the sign before widening: byte 0xFF gives -1 for
        // 'i' and 255 for 'u'.
        return T{fromLittleEndian<Narrow1>(bytes)};
    case 2:
        return T{fromLittleEndian<Narrow2>(bytes)};
    case 4:
        return fromLittleEndian<T>(bytes);
    default:
        return int32_t{0};
    }
}
} // namespace

ParamValue unpackValue(const PackedStructView& descriptor, std::span<const uint8_t> bytes)
{
    switch (descriptor.typeLetter())
    {
    case 'c':
        // Takes the whole view, so zero padding stays in the string's length.
        return std::string(bytes.begin(), bytes.end());
    case 'f':
        return bytes.size() == 4 ? fromLittleEndian<float>(bytes) : 0.0f;
    case 'i':
        return unpackInteger<int8_t, int16_t, int32_t>(bytes);
    case 'u':
        return unpackInteger<uint8_t, uint16_t, uint32_t>(bytes);
    default:
        return int32_t{0};
    }
}

void packValue(const PackedStructView& descriptor, const ParamValue& value, std::span<uint8_t> target)
{
    if (target.empty())
        return;

    switch (descriptor.typeLetter())
    {
    case 'i':
        packInteger<int8_t, int16_t, int32_t>(value, "int32_t", target);
        return;
    case 'u':
        packInteger<uint8_t, uint16_t, uint32_t>(value, "unt32_t", target);
        return;
    case 'f':
    {
        // The type is checked at every length, though only a four-byte target is written.
        const float number = expect<float>(value, "float");
        if (target.size() == 4)
        {
            uint32_t bits;
            std::memcpy(&bits, &number, sizeof(bits));
            toLittleEndian(bits, target);
        }
        return;
    }
    case 'c':
    {
        const auto& text = expect<std::string>(value, "std::string");
        // Longer text is cut without an error, and text that fills the target gets no terminating
        // zero.
        const std::size_t copied = std::min(target.size(), text.size());
        std::memcpy(target.data(), text.data(), copied);
        // Clears what an earlier, longer text left: "ab" over "wxyz" leaves 'a', 'b', 0, 0.
        std::fill(target.begin() + static_cast<std::ptrdiff_t>(copied), target.end(), uint8_t{0});
        return;
    }
    default:
        return;
    }
}

} // namespace norvik::kalvostar
