#include "protocol/ValuePacking.h"

#include <stdexcept>

namespace norvik::kalvostar
{

ParamValue unpackValue(const PackedStructView& descriptor, std::span<const uint8_t> bytes)
{
    const char letter = descriptor.typeLetter();
    const std::size_t length = bytes.size();

    if (length == 0)
    {
        switch (letter)
        {
            case 'c': return std::string();
            case 'f': return 0.0f;
            case 'u': return uint32_t { 0 };
            default: return int32_t { 0 };
        }
    }

    switch (letter)
    {
        case 'c':
            return std::string(reinterpret_cast<const char*>(bytes.data()), length);
        case 'f':
            return length == 4 ? fromLittleEndian<float>(bytes) : 0.0f;
        case 'i':
            if (length == 1) return int32_t { fromLittleEndian<int8_t>(bytes) };
            if (length == 2) return int32_t { fromLittleEndian<int16_t>(bytes) };
            if (length == 4) return fromLittleEndian<int32_t>(bytes);
            return int32_t { 0 };
        case 'u':
            if (length == 1) return uint32_t { fromLittleEndian<uint8_t>(bytes) };
            if (length == 2) return uint32_t { fromLittleEndian<uint16_t>(bytes) };
            if (length == 4) return fromLittleEndian<uint32_t>(bytes);
            return int32_t { 0 };
        default:
            return int32_t { 0 };
    }
}

void packValue(const PackedStructView& descriptor, const ParamValue& value, std::span<uint8_t> target)
{
    if (target.empty())
        return;

    const std::size_t length = target.size();

    switch (descriptor.typeLetter())
    {
        case 'i':
        {
            const auto* number = std::get_if<int32_t>(&value);
            if (number == nullptr)
                throw std::runtime_error("Variant type mismatch. Expected int32_t.");
            if ((length == 1 && (*number < -128 || *number > 127))
                || (length == 2 && (*number < -32768 || *number > 32767)))
                throw std::runtime_error("Overflow error");
            toLittleEndian(*number, target);
            return;
        }
        case 'u':
        {
            const auto* number = std::get_if<uint32_t>(&value);
            if (number == nullptr)
                throw std::runtime_error("Variant type mismatch. Expected unt32_t.");
            if ((length == 1 && *number > 0xFFu) || (length == 2 && *number > 0xFFFFu))
                throw std::runtime_error("Overflow error");
            toLittleEndian(*number, target);
            return;
        }
        case 'f':
        {
            const auto* number = std::get_if<float>(&value);
            if (number == nullptr)
                throw std::runtime_error("Variant type mismatch. Expected float.");
            if (length == 4)
            {
                uint32_t bits;
                std::memcpy(&bits, number, sizeof(bits));
                toLittleEndian(bits, target);
            }
            return;
        }
        case 'c':
        {
            const auto* text = std::get_if<std::string>(&value);
            if (text == nullptr)
                throw std::runtime_error("Variant type mismatch. Expected std::string.");
            const std::size_t copied = std::min(length, text->size());
            std::memcpy(target.data(), text->data(), copied);
            std::fill(target.begin() + static_cast<std::ptrdiff_t>(copied), target.end(), uint8_t { 0 });
            return;
        }
        default:
            return;
    }
}

} // namespace norvik::kalvostar
