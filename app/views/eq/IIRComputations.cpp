/*
 * Turns a five-band sound profile into text and back, and works out one biquad per band.
 * parseBandList cuts the text into bands and hands each to parseBand, which falls back to the
 * FilterDesc default when a band cannot be used; formatBandList writes the form it reads.
 * computeBandCoefficients then picks a formula by band type. No state is shared. The formulas
 * divide by q and by the sample rate: the parser keeps q above 0, while a usable rate is up to the
 * caller.
 */
#include "views/eq/IIRComputations.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

namespace norvik::kalvostar::IIRComputations
{
namespace
{
// Two decimals in fixed point with "." whatever the process locale is.
void appendFixed2(std::string& out, double value)
{
    // The largest finite double has 309 digits before the point; with sign, point and two decimals
    // that makes 313 characters, so the conversion cannot run out of room.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    out.append(buffer, result.ptr);
}

// C atoi's reading: blanks, one sign, digits up to the first other character; no digits is 0.
// Out-of-range values saturate instead of overflowing.
int readInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    long long value = 0;
    while (p.isDigit())
    {
        value = value * 10 + (p.getAndAdvance() - '0');
        // Capped inside the loop, so the next multiplication by ten cannot overflow. The cap is
        // one above the int maximum because -2147483648 needs it; jlimit brings a positive
        // 2147483648 down to 2147483647.
        if (value > (long long)std::numeric_limits<int>::max() + 1)
            value = (long long)std::numeric_limits<int>::max() + 1;
    }
    value = negative ? -value : value;
    return (int)juce::jlimit<long long>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value);
}

// Pieces of text between separators, trimmed; empty pieces are kept.
juce::StringArray splitKeepingEmpty(const juce::String& text, juce::juce_wchar separator)
{
    juce::StringArray pieces;
    int start = 0;
    for (;;)
    {
        const int end = text.indexOfChar(start, separator);
        pieces.add(text.substring(start, end < 0 ? text.length() : end).trim());
        if (end < 0)
            return pieces;
        start = end + 1;
    }
}

bool isUsable(const FilterDesc& band)
{
    return std::isfinite(band.frequency) && std::isfinite(band.gain) && std::isfinite(band.q) &&
           band.frequency > 0.0f && band.q > 0.0f;
}

FilterDesc parseBand(const juce::String& piece)
{
    // The cut at "],[" leaves a bracket on the first piece and one on the last, so both kinds are
    // dropped here.
    const auto fields = splitKeepingEmpty(piece.removeCharacters("[]"), ',');
    if (fields.size() != 5)
        return {};

    FilterDesc band;
    band.frequency = (float)fields[0].getDoubleValue();
    band.gain = (float)fields[1].getDoubleValue();
    band.q = (float)fields[2].getDoubleValue();
    band.type = readInteger(fields[3]);
    if (band.type != FilterDesc::lowShelf && band.type != FilterDesc::highShelf)
        band.type = FilterDesc::peaking;
    band.enabled = readInteger(fields[4]) != 0;
    // Tested after the narrowing to float: 1e-60 is above 0 as a double but becomes 0 as a float.
    return isUsable(band) ? band : FilterDesc{};
}

BiquadCoefficients peakingFilter(const FilterDesc& band, double sampleRate)
{
    // This equals 10^(gain/40). At 0 dB it is 1, numerator and denominator become equal and the
    // band is flat; at the centre frequency the filter's gain is a squared.
    const double a = std::sqrt(std::pow(10.0, (double)band.gain / 20.0));
    const double w0 = 6.283185307179586 * (double)band.frequency / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * (double)band.q);
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * std::cos(w0) / a0, (1.0 - alpha * a) / a0, 2.0 * std::cos(w0) / a0,
            -(1.0 - alpha / a) / a0};
}

// The shelves are worked out in single precision; only the final divisions are double.
BiquadCoefficients shelfFilter(const FilterDesc& band, double sampleRate, bool high)
{
    const float a = std::pow(10.0f, band.gain / 40.0f);
    const float rate = (float)(long long)sampleRate;
    const float w0 = band.frequency * 6.2831855f / rate;
    const float c = std::cos(w0);
    const float s = std::sin(w0);
    const float alpha = s / (2.0f * band.q);
    const float beta = 2.0f * std::sqrt(a) * alpha;

    float p0, p1, p2, a0, a1, a2;
    // The two shelves differ in the signs of the cosine terms. At 0 dB a is 1, so for the high
    // shelf p0 and a0 are both 2 + beta, p1 and a1 both -4c, p2 and a2 both 2 - beta, which is
    // flat.
    if (high)
    {
        a0 = (a + 1) - (a - 1) * c + beta;
        p0 = a * ((a + 1) + (a - 1) * c + beta);
        p1 = -2 * a * ((a - 1) + (a + 1) * c);
        p2 = a * ((a + 1) + (a - 1) * c - beta);
        a1 = 2 * ((a - 1) - (a + 1) * c);
        a2 = (a + 1) - (a - 1) * c - beta;
    }
    else
    {
        a0 = (a + 1) + (a - 1) * c + beta;
        p0 = a * ((a + 1) - (a - 1) * c + beta);
        p1 = 2 * a * ((a - 1) - (a + 1) * c);
        p2 = a * ((a + 1) - (a - 1) * c - beta);
        a1 = -2 * ((a - 1) + (a + 1) * c);
        a2 = (a + 1) + (a - 1) * c - beta;
    }
    const double d = a0;
    return {(double)p0 / d, (double)p1 / d, (double)p2 / d, -((double)a1 / d), -((double)a2 / d)};
}
} // namespace

// Two decimals make the text a rounded copy: the default q of 0.707 is written as 0.71 and read
// back as 0.71.
juce::String FilterDesc::formatBand() const
{
    std::string text = "[";
    appendFixed2(text, frequency);
    text += ',';
    appendFixed2(text, gain);
    text += ',';
    appendFixed2(text, q);
    text += ',' + std::to_string(type) + ',' + (enabled ? "1" : "0") + ']';
    return juce::String(text);
}

std::string formatBandList(const SoundProfile& profile)
{
    std::ostringstream text;
    text << '[';
    for (int i = 0; i < bandCount; ++i)
    {
        text << profile[i].formatBand().toStdString();
        if (i < bandCount - 1)
            text << ',';
    }
    text << ']';
    return text.str();
}

SoundProfile parseBandList(const juce::String& text)
{
    SoundProfile profile{};

    const auto trimmed = text.trim();
    // Takes off the outer brackets and leaves one "|" between bands. An empty text, a single
    // character or "[]" leaves nothing, and every band keeps the FilterDesc default, which is not
    // the profile in defaultSoundProfileText.
    const auto inner = trimmed.substring(1, trimmed.length() - 1).replace("],[", "|");
    if (inner.isEmpty())
        return profile;

    int position = 0;
    for (const auto& piece : splitKeepingEmpty(inner, '|'))
    {
        // An empty piece uses up no position, so later bands move up; an unreadable one does take
        // its position, with the default.
        if (piece.isEmpty())
            continue;
        if (position == bandCount)
            break;
        profile[position++] = parseBand(piece);
    }
    return profile;
}

void computeBandCoefficients(const SoundProfile& profile, std::array<BiquadCoefficients, bandCount>& out,
                             double sampleRate)
{
    for (int i = 0; i < bandCount; ++i)
    {
        const auto& band = profile[i];
        auto& slot = out[(size_t)i];
        if (!band.enabled)
            slot = {};
        else if (band.type == FilterDesc::peaking)
            slot = peakingFilter(band, sampleRate);
        else if (band.type == FilterDesc::lowShelf || band.type == FilterDesc::highShelf)
            slot = shelfFilter(band, sampleRate, band.type == FilterDesc::highShelf);
        else
            slot = {}; // no editor or parser makes another type; such a band is left flat
    }
}
} // namespace norvik::kalvostar::IIRComputations
