#pragma once

#include "protocol/PackedStructView.h"
#include "protocol/ParamValue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace norvik::kalvostar
{

// Writes a 32-bit number into the view, least significant byte first, for
// at most min(4, view length) bytes.
template <typename T>
requires(std::is_same_v<T, int32_t> ||
         std::is_same_v<T, uint32_t>) void toLittleEndian(T value, std::span<uint8_t> view) noexcept
{
    const auto bits = static_cast<uint32_t>(value);
    const std::size_t count = std::min<std::size_t>(4, view.size());
    for (std::size_t i = 0; i < count; ++i)
        view[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reads a number from the first min(length, sizeof(T)) bytes, least
// significant first; missing high bytes read as zero.
template <typename T>
requires(std::is_integral_v<T> || std::is_same_v<T, float>) T fromLittleEndian(std::span<const uint8_t> view)
noexcept
{
    using Bits = typename std::conditional_t<std::is_same_v<T, float>, std::type_identity<uint32_t>,
                                             std::make_unsigned<T>>::type;
    Bits bits = 0;
    const std::size_t count = std::min(view.size(), sizeof(T));
    for (std::size_t i = 0; i < count; ++i)
        bits = static_cast<Bits>(bits | (static_cast<Bits>(view[i]) << (8 * i)));
    if constexpr (std::is_same_v<T, float>)
    {
        float result;
        std::memcpy(&result, &bits, sizeof(result));
        return result;
    }
    else
    {
        return static_cast<T>(bits);
    }
}

// Bytes to value by the descriptor's type letter and the view's length.
ParamValue unpackValue(const PackedStructView& descriptor, std::span<const uint8_t> bytes);

// Value to bytes. Every check runs before the first byte is written, so a
// thrown std::runtime_error leaves the target unchanged. An empty target is
// left alone without any check.
void packValue(const PackedStructView& descriptor, const ParamValue& value, std::span<uint8_t> target);

} // namespace norvik::kalvostar
