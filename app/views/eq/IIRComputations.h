#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

namespace norvik::kalvostar::IIRComputations
{
// One equaliser band.
struct FilterDesc
{
    enum Type
    {
        peaking = 5,
        lowShelf = 8,
        highShelf = 9,
    };

    float frequency = 1000.0f; // Hz, centre or corner
    float gain = 0.0f;         // dB
    float q = 0.707f;          // also the slope of the shelves
    int type = peaking;
    bool enabled = true;

    // "[%.2f,%.2f,%.2f,%d,%d]": frequency, gain, q, type, enabled as 0 or 1.
    juce::String formatBand() const;

    bool operator==(const FilterDesc&) const = default;
};

constexpr int bandCount = 5;

// Five bands: LSF, B1, B2, B3, HSF. Value-initialised, every band holds the FilterDesc default.
struct SoundProfile
{
    std::array<FilterDesc, bandCount> bands{};

    FilterDesc& operator[](int index) { return bands[(size_t)index]; }
    const FilterDesc& operator[](int index) const { return bands[(size_t)index]; }

    bool operator==(const SoundProfile&) const = default;
};

// The profile every unit starts from; parse it with parseBandList.
inline constexpr const char* defaultSoundProfileText =
    "[[100.00,0.00,1.00,8,1],[500.00,0.00,1.00,5,1],[1000.00,0.00,1.00,5,1],[4000.00,0.00,1.00,5,1],"
    "[10000.00,0.00,1.00,9,1]]";

// "[" + the five formatBand texts joined by "," + "]".
std::string formatBandList(const SoundProfile& profile);

// Never fails: what cannot be read stays at the FilterDesc default, band by band. A band
// whose numbers are not finite, or whose frequency or q is not above 0, also takes the
// default, so no division by zero or not-a-number reaches the filters or the editor.
SoundProfile parseBandList(const juce::String& text);

// One biquad, divided by a0, with the feedback terms' signs turned:
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + feedback1 y[n-1] + feedback2 y[n-2].
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double feedback1 = 0.0;
    double feedback2 = 0.0;
};

// The filter of each band: unity for a switched-off band (and for a type that is none of
// 5, 8, 9), else the peaking or shelf filter at that sample rate.
void computeBandCoefficients(const SoundProfile& profile, std::array<BiquadCoefficients, bandCount>& out,
                             double sampleRate);
} // namespace norvik::kalvostar::IIRComputations
