#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace norvik::kalvostar
{

// One entry of a versioned message table. Tables are static arrays of these,
// written as aggregates: {"gain", {0, 1, 1, 0, 1, 1, 1, 0}, "u", 4, "Volume"}.
struct PackedStructView
{
    // Positions in `flags`.
    enum Flag : std::size_t
    {
        Kind = 0,
        Readable = 1,
        Writable = 2,
        Flag3 = 3,
        InTick = 4,
        AtConnect = 5,
        UsbPolled = 6,
        Flag7 = 7,
    };

    // Values of the kind byte.
    static constexpr uint8_t kindNamed = 0;
    static constexpr uint8_t kindSampleRate = 1;
    static constexpr uint8_t kindBufferSize = 2;

    // The viewed text must be static and zero-terminated: transports pass it on as a C string.
    std::string_view name;
    std::array<uint8_t, 8> flags{};
    // First character is the type letter: 'c' text, 'u' unsigned, 'i' signed, 'f' float.
    std::string_view type;
    uint64_t size = 0;
    std::string_view description;

    constexpr uint8_t kind() const noexcept { return flags[Kind]; }
    constexpr bool readable() const noexcept { return flags[Readable] != 0; }
    constexpr bool writable() const noexcept { return flags[Writable] != 0; }
    constexpr uint8_t flag3() const noexcept { return flags[Flag3]; }
    constexpr bool inTick() const noexcept { return flags[InTick] != 0; }
    constexpr bool atConnect() const noexcept { return flags[AtConnect] != 0; }
    constexpr bool usbPolled() const noexcept { return flags[UsbPolled] != 0; }
    // A command is written and never read back; it is sent while its bytes are not all zero.
    constexpr bool isCommand() const noexcept { return writable() && !readable(); }
    constexpr char typeLetter() const noexcept { return type.empty() ? '\0' : type.front(); }
};

} // namespace norvik::kalvostar
