/*
 * Follows a sound profile from its text form to bands, from bands to biquad coefficients, and from
 * there to the 256-point response curve. Expected bands are built with band(), and allOff() gives
 * a silent starting profile in which a test switches on just what it measures. The default band
 * matters throughout the parsing tests, because it stands in for whatever the text leaves out or
 * gets wrong. Coefficients and curves are computed at 48 kHz, and the expected numbers hold for
 * that rate.
 */
#include "views/eq/IIRComputations.h"
#include "views/eq/SoundProfileResponseCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace norvik::kalvostar::IIRComputations;

namespace
{
// The arguments have the order of the fields in the text form, so an expected band reads like its
// source, for example [100,3,0.5,8,1].
FilterDesc band(float frequency, float gain, float q, int type, bool enabled = true)
{
    FilterDesc b;
    b.frequency = frequency;
    b.gain = gain;
    b.q = q;
    b.type = type;
    b.enabled = enabled;
    return b;
}

const FilterDesc defaultBand{};

// A band that is off adds exactly 0 dB, so a curve built from this profile shows only the bands a
// test enables.
SoundProfile allOff()
{
    SoundProfile p{};
    for (auto& b : p.bands)
        b.enabled = false;
    return p;
}
} // namespace

TEST(FilterDesc, DefaultsAreAPeakingBandAt1kHz)
{
    EXPECT_EQ(defaultBand.frequency, 1000.0f);
    EXPECT_EQ(defaultBand.gain, 0.0f);
    EXPECT_EQ(defaultBand.q, 0.707f);
    EXPECT_EQ(defaultBand.type, 5);
    EXPECT_TRUE(defaultBand.enabled);
    // A value-initialised profile is five equal peaking bands, which is not the profile of
    // defaultSoundProfileText with its shelves at both ends.
    SoundProfile p{};
    for (const auto& b : p.bands)
        EXPECT_EQ(b, defaultBand);
}

TEST(FormatBand, PrintsTwoDecimalsTypeAndEnabled)
{
    // The cases sit on the edges of rounding: 0.707 prints as 0.71, 19999.996 carries over to
    // 20000.00, and -0.004 keeps its sign as -0.00. 0.125 is exact in binary, so it is a true tie
    // and goes to the even digit, 0.12.
    const std::vector<std::pair<FilterDesc, const char*>> cases = {
        {defaultBand, "[1000.00,0.00,0.71,5,1]"},
        {band(100.0f, -3.5f, 1.0f, 8, false), "[100.00,-3.50,1.00,8,0]"},
        {band(19999.996f, 20.0f, 10.0f, 9), "[20000.00,20.00,10.00,9,1]"},
        {band(20.0f, -0.004f, 0.125f, 5), "[20.00,-0.00,0.12,5,1]"},
        {band(1234.5f, 0.006f, 2.0f, 5), "[1234.50,0.01,2.00,5,1]"},
    };
    for (const auto& [b, expected] : cases)
        EXPECT_EQ(b.formatBand().toStdString(), expected);
}

TEST(DefaultSoundProfileText, ParsesToTheDefaultTableAndFormatsBackExactly)
{
    const auto p = parseBandList(defaultSoundProfileText);
    const FilterDesc expected[] = {band(100, 0, 1, 8), band(500, 0, 1, 5), band(1000, 0, 1, 5), band(4000, 0, 1, 5),
                                   band(10000, 0, 1, 9)};
    for (int i = 0; i < bandCount; ++i)
        EXPECT_EQ(p[i], expected[i]) << "band " << i;
    // The text itself must come back unchanged, so it has to be written with two decimals and
    // without blanks.
    EXPECT_EQ(formatBandList(p), defaultSoundProfileText);
}

TEST(FormatBandList, JoinsTheFiveBandsInsideBrackets)
{
    SoundProfile p{};
    p[4] = band(8000.0f, -6.0f, 0.5f, 9, false);
    EXPECT_EQ(formatBandList(p), "[[1000.00,0.00,0.71,5,1],[1000.00,0.00,0.71,5,1],[1000.00,0.00,0.71,5,1],"
                                 "[1000.00,0.00,0.71,5,1],[8000.00,-6.00,0.50,9,0]]");
    // Texts are compared here, not profiles: the q of 0.707 is written as 0.71, so the parsed
    // profile differs from p, but formatting it again changes nothing more.
    EXPECT_EQ(formatBandList(parseBandList(formatBandList(p))), formatBandList(p));
}

TEST(ParseBandList, ReadsEachBandByTheRules)
{
    struct Case
    {
        const char* text;
        std::vector<FilterDesc> expected; // bands 0.. ; the rest stay at the FilterDesc default
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"[]", {}},
        {"  \t\n ", {}},
        {"[[100,3,0.5,8,1]]", {band(100, 3, 0.5f, 8)}},
        {" \t [[ 100 , 3 , 0.5 , 8 , 1 ],[200,1,2,9,0]]\n ", {band(100, 3, 0.5f, 8), band(200, 1, 2, 9, false)}},
        // Bands are split only at "],[" exactly: blanks between them make one piece of ten fields.
        {"[[100,3,0.5,8,1] , [200,1,2,9,0]]", {defaultBand}},
        // An empty band is dropped and the next one moves up.
        {"[[100,1,1,8,1],[],[300,3,1,5,1]]", {band(100, 1, 1, 8), band(300, 3, 1, 5)}},
        // Four or six fields: default values, but the position is taken.
        {"[[100,1,1,8],[200,2,2,5,1]]", {defaultBand, band(200, 2, 2, 5)}},
        {"[[100,1,1,8,1,1],[200,2,2,5,1]]", {defaultBand, band(200, 2, 2, 5)}},
        // Types other than 8 and 9 become 5; atoi reading stops at the first non-digit.
        {"[[100,0,1,7,1],[100,0,1,abc,1],[100,0,1,8.9,1],[100,0,1, +9,1],[100,0,1,-8,1]]",
         {band(100, 0, 1, 5), band(100, 0, 1, 5), band(100, 0, 1, 8), band(100, 0, 1, 9), band(100, 0, 1, 5)}},
        // Enabled: any non-zero integer; "true", "0" and an empty field are off.
        {"[[100,0,1,8,2],[100,0,1,8,true],[100,0,1,8,0],[100,0,1,8,]]",
         {band(100, 0, 1, 8), band(100, 0, 1, 8, false), band(100, 0, 1, 8, false), band(100, 0, 1, 8, false)}},
        // Exponents are read; a number stops at the first other character.
        {"[[1.5e3,-2.5E0,7.5e-1,5,1],[250Hz,1dB,2Q,5,1]]", {band(1500, -2.5f, 0.75f, 5), band(250, 1, 2, 5)}},
        // Bands after the fifth are ignored.
        {"[[1,0,1,5,1],[2,0,1,5,1],[3,0,1,5,1],[4,0,1,5,1],[5,0,1,5,1],[6,0,1,5,1]]",
         {band(1, 0, 1, 5), band(2, 0, 1, 5), band(3, 0, 1, 5), band(4, 0, 1, 5), band(5, 0, 1, 5)}},
        // No range checks.
        {"[[30000,45,50,9,1]]", {band(30000, 45, 50, 9)}},
    };
    for (const auto& c : cases)
    {
        const auto p = parseBandList(c.text);
        for (int i = 0; i < bandCount; ++i)
        {
            // All five bands are compared in each case. Positions beyond the listed ones must hold
            // the default band, so an empty list demands five defaults.
            const auto& expected = i < (int)c.expected.size() ? c.expected[(size_t)i] : defaultBand;
            EXPECT_EQ(p[i], expected) << "text " << c.text << ", band " << i;
        }
    }
}

// A unit may send anything; a band that would divide by zero or give not-a-number in the
// filters or in the editor's positions takes the default band instead.
TEST(ParseBandList, UnusableNumbersGiveTheDefaultBand)
{
    // 1e39 is finite as text but exceeds the largest float, about 3.4e38. Each first band has one
    // unusable field, and the result must be the default band as a whole, not a mix with the good
    // fields. The last case shows this even for a band that is switched off. The second band must
    // stay at index 1, so a rejected band still takes its position.
    const char* cases[] = {
        "[[inf,0,1,8,1],[500,0,1,5,1]]",    "[[100,-INF,1,8,1],[500,0,1,5,1]]", "[[100,0,NaN,8,1],[500,0,1,5,1]]",
        "[[100,1e39,1,8,1],[500,0,1,5,1]]", "[[0,0,1,8,1],[500,0,1,5,1]]",      "[[abc,0,1,8,1],[500,0,1,5,1]]",
        "[[100,0,0,8,1],[500,0,1,5,1]]",    "[[-100,0,1,8,1],[500,0,1,5,1]]",   "[[100,0,-1,8,0],[500,0,1,5,1]]",
    };
    for (const char* text : cases)
    {
        const auto p = parseBandList(text);
        EXPECT_EQ(p[0], defaultBand) << text;
        EXPECT_EQ(p[1], band(500, 0, 1, 5)) << text;
    }
}

TEST(BandCoefficients, OffBandsAreUnityAndTheOthersFollowTheCookbook)
{
    SoundProfile p = allOff();
    // Band 0 has a gain of 6 dB but is off, which shows that the enabled flag decides and not the
    // gain.
    p[0] = band(100, 6, 1, 8, false);
    p[1] = band(1000, 6, 1, 5);
    p[2] = band(1000, 0, 1, 5);
    std::array<BiquadCoefficients, bandCount> c;
    computeBandCoefficients(p, c, 48000.0);

    // Exact comparison is right here, since an off band must be a plain pass-through with b0 = 1
    // and everything else 0.
    for (int i : {0, 3, 4})
    {
        EXPECT_EQ(c[(size_t)i].b0, 1.0);
        EXPECT_EQ(c[(size_t)i].b1, 0.0);
        EXPECT_EQ(c[(size_t)i].b2, 0.0);
        EXPECT_EQ(c[(size_t)i].feedback1, 0.0);
        EXPECT_EQ(c[(size_t)i].feedback2, 0.0);
    }

    // Peaking 1 kHz, +6 dB, q 1 at 48 kHz, worked out by hand from the cookbook formulas.
    const double a = std::pow(10.0, 6.0 / 40.0);
    // At q 1 the alpha below is sin(w0) / (2 * q) = sin(w0) / 2. With w0 = 0.1309 it is about
    // 0.0653, and a0 comes to about 1.046.
    const double w0 = 2.0 * M_PI * 1000.0 / 48000.0;
    const double alpha = std::sin(w0) / 2.0;
    const double a0 = 1.0 + alpha / a;
    EXPECT_NEAR(c[1].b0, (1.0 + alpha * a) / a0, 1e-12);
    EXPECT_NEAR(c[1].b1, -2.0 * std::cos(w0) / a0, 1e-12);
    EXPECT_NEAR(c[1].b2, (1.0 - alpha * a) / a0, 1e-12);
    // The feedback terms are stored with their sign turned, as -a1 / a0 and -a2 / a0, so a filter
    // adds them. Since a1 is -2 cos(w0), feedback1 is positive here.
    EXPECT_NEAR(c[1].feedback1, 2.0 * std::cos(w0) / a0, 1e-12);
    EXPECT_NEAR(c[1].feedback2, -(1.0 - alpha / a) / a0, 1e-12);

    // 0 dB is a pass-through: numerator and denominator coincide.
    EXPECT_NEAR(c[2].b1, -c[2].feedback1, 1e-12);
    EXPECT_NEAR(c[2].b2, -c[2].feedback2, 1e-12);
    EXPECT_NEAR(c[2].b0, 1.0, 1e-12);
}

TEST(BandCoefficients, AShelfHasTheGainAtItsFarEnd)
{
    // The DC gain of a low shelf and the Nyquist gain of a high shelf are A^2 = the band's gain.
    SoundProfile p = allOff();
    p[0] = band(100, 6, 1, 8);
    p[4] = band(10000, 6, 1, 9);
    std::array<BiquadCoefficients, bandCount> c;
    computeBandCoefficients(p, c, 48000.0);
    const auto& lo = c[0];
    const auto& hi = c[4];
    // At DC z is 1, so numerator and denominator are plain sums. The stored feedback terms already
    // carry the minus sign, hence 1 - feedback1 - feedback2.
    const double dc = (lo.b0 + lo.b1 + lo.b2) / (1.0 - lo.feedback1 - lo.feedback2);
    // At Nyquist z is -1, which flips the sign of the terms with index 1 and leaves those with
    // index 2 alone.
    const double nyquist = (hi.b0 - hi.b1 + hi.b2) / (1.0 + hi.feedback1 - hi.feedback2);
    // Single precision inside the shelves costs a little.
    EXPECT_NEAR(20.0 * std::log10(dc), 6.0, 2e-3);
    EXPECT_NEAR(20.0 * std::log10(nyquist), 6.0, 2e-3);
}

namespace
{
// The finite flag is optional because most callers look at the points alone.
FrequencyResponseGraph::Curve curveOf(const SoundProfile& p, bool* finite = nullptr)
{
    FrequencyResponseGraph::Curve curve;
    const bool ok = SoundProfileResponseCurve::computeCurve(curve, p, 48000.0);
    if (finite != nullptr)
        *finite = ok;
    return curve;
}

// If several points share the maximum, the first one is returned, so a flat curve would give 0.
size_t peakIndex(const FrequencyResponseGraph::Curve& curve)
{
    return (
        size_t)(std::max_element(curve.points.begin(), curve.points.end(), [](auto a, auto b) { return a.y < b.y; }) -
                curve.points.begin());
}
} // namespace

TEST(ResponseCurve, HasTwoHundredFiftySixLogSpacedPointsFrom20HzTo20kHz)
{
    const auto curve = curveOf(SoundProfile{});
    ASSERT_EQ(curve.points.size(), 256u);
    EXPECT_EQ(curve.points.front().x, std::log10(20.0));
    EXPECT_NEAR(curve.points.back().x, std::log10(20000.0), 1e-12);
    // Three decades over 255 steps make 1/85 of a decade per step. Point 144 is therefore at 20 *
    // 10^(144/85) = 988.9 Hz, the nearest one below 1 kHz.
    EXPECT_NEAR(std::pow(10.0, curve.points[144].x), 988.9, 0.05);
    for (size_t i = 1; i < curve.points.size(); ++i)
        EXPECT_NEAR(curve.points[i].x - curve.points[i - 1].x, 1.0 / 85.0, 1e-12);
}

TEST(ResponseCurve, FlatProfilesGiveZeroAndOffBandsAddExactlyZero)
{
    bool finite = false;
    // These bands are enabled at 0 dB and go through the real filter formulas, which can leave
    // rounding errors. The off bands further down have exact unity coefficients and are compared
    // without tolerance.
    for (const auto& y : curveOf(parseBandList(defaultSoundProfileText), &finite).points)
        EXPECT_NEAR(y.y, 0.0, 1e-9);
    EXPECT_TRUE(finite);

    SoundProfile off = allOff();
    off[2].gain = 12.0f; // switched off, so its gain does not count
    for (const auto& y : curveOf(off).points)
        EXPECT_EQ(y.y, 0.0);
}

TEST(ResponseCurve, PeakingBandPeaksAtTheNearestPointWithItsGain)
{
    SoundProfile p = allOff();
    p[2] = band(1000, 6, 1, 5);
    const auto curve = curveOf(p);
    EXPECT_EQ(peakIndex(curve), 144u);
    // The peak is slightly under 6 dB because the point lies at 988.9 Hz and not on the band's 1
    // kHz.
    EXPECT_NEAR(curve.points[144].y, 5.997, 0.0005);
    EXPECT_NEAR(curve.points.front().y, 0.0, 0.003);
    EXPECT_NEAR(curve.points.back().y, 0.0, 0.003);
}

TEST(ResponseCurve, ShelvesLiftTheirEndWithTheOvershootOfTheirQ)
{
    SoundProfile low = allOff();
    low[0] = band(100, 6, 1, 8);
    const auto lo = curveOf(low);
    EXPECT_NEAR(lo.points.front().y, 6.1, 0.05);
    // A q of 1 makes the shelf rise above its 6 dB before it settles, so the highest point is
    // above the value at the 20 Hz end.
    EXPECT_NEAR(lo.points[peakIndex(lo)].y, 6.4, 0.05);
    EXPECT_NEAR(lo.points[144].y, 0.0, 0.05);
    // 1 kHz lies between points 144 and 145.
    EXPECT_NEAR(lo.points[145].y, 0.0, 0.05);

    SoundProfile high = allOff();
    high[4] = band(10000, 6, 1, 9);
    EXPECT_NEAR(curveOf(high).points.back().y, 6.1, 0.05);
}

TEST(ResponseCurve, BandsAddUpPointByPoint)
{
    SoundProfile a = allOff(), b = allOff(), both = allOff();
    // The chained assignment puts the identical band into both profiles, so any difference comes
    // from the summing alone. Adding dB values corresponds to multiplying the magnitudes of
    // filters in series.
    a[1] = both[1] = band(300, 4, 2, 5);
    b[3] = both[3] = band(5000, -8, 0.7f, 5);
    const auto ca = curveOf(a), cb = curveOf(b), cboth = curveOf(both);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_NEAR(cboth.points[i].y, ca.points[i].y + cb.points[i].y, 1e-9);
}

TEST(ResponseCurve, NonFiniteBandsGiveFalseButStillReplaceThePoints)
{
    for (auto broken : {band(std::numeric_limits<float>::infinity(), 0, 1, 5),
                        band(1000, std::numeric_limits<float>::quiet_NaN(), 1, 5),
                        band(1000, std::numeric_limits<float>::infinity(), 1, 8)})
    {
        SoundProfile p = allOff();
        // One broken band is enough to spoil the sum, although the other four are off and add 0.
        p[1] = broken;
        FrequencyResponseGraph::Curve curve;
        // A leftover point stands in the curve beforehand, so the size of 256 shows that the
        // points were replaced and not appended to.
        curve.points = {{1.0, 1.0}};
        EXPECT_FALSE(SoundProfileResponseCurve::computeCurve(curve, p, 48000.0));
        EXPECT_EQ(curve.points.size(), 256u);
    }
}
