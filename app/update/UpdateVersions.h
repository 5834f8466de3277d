#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <compare>
#include <cstdint>

namespace norvik::kalvostar
{

// One version of the update check: major, minor, patch and build bytes,
// compared by their packed 32-bit value. All zero means unknown.
class PackedVersion
{
public:
    constexpr PackedVersion() = default;
    constexpr PackedVersion(uint8_t a, uint8_t b, uint8_t c, uint8_t d) : parts{a, b, c, d} {}

    constexpr uint8_t majorPart() const { return parts[0]; }
    constexpr uint8_t minorPart() const { return parts[1]; }
    constexpr uint8_t patchPart() const { return parts[2]; }
    constexpr uint8_t buildPart() const { return parts[3]; }

    constexpr uint32_t packed() const
    {
        return uint32_t{parts[0]} << 24 | uint32_t{parts[1]} << 16 | uint32_t{parts[2]} << 8 | parts[3];
    }
    constexpr bool isZero() const { return packed() == 0; }

    friend constexpr bool operator==(const PackedVersion& l, const PackedVersion& r)
    {
        return l.packed() == r.packed();
    }
    friend constexpr auto operator<=>(const PackedVersion& l, const PackedVersion& r)
    {
        return l.packed() <=> r.packed();
    }

private:
    std::array<uint8_t, 4> parts{};
};

// The newest versions the update server offers (or those a request reports):
// the program (wire keys "cc_"), the firmware modules K40 (headphones), K70
// (further headphone model, carried through only) and KUSB (transmitter).
struct SWUpdateDescription
{
    PackedVersion softwareVersion;
    PackedVersion k40Version;
    PackedVersion k70Version;
    PackedVersion kusbVersion;

    bool forceSoftwareUpdate = false;
    bool forceK40Update = false;
    bool forceK70Update = false;
    bool forceKusbUpdate = false;

    juce::URL softwareLink;
    juce::URL k40Link;
    juce::URL k70Link;
    juce::URL kusbLink;
};

} // namespace norvik::kalvostar

// "a.b.c" or "a.b.c.d", each part read like atoi and cut to 8 bits; any other
// number of parts gives the zero version. A double-quoted stretch is not split.
norvik::kalvostar::PackedVersion parseVersionText(const juce::String& text);

// "a.b.c", and ".d" when withBuild.
juce::String formatVersionBytes(const norvik::kalvostar::PackedVersion& version, bool withBuild);
