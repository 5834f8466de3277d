/*
 * Converts between version text and PackedVersion. Parsing is lenient and cuts each part to a
 * byte, so text does not always survive the round trip: "1.02.300" becomes the bytes 1, 2 and 44
 * and is written back as "1.2.44".
 */
#include "update/UpdateVersions.h"

#include <cstdlib>

using norvik::kalvostar::PackedVersion;

namespace
{
// atoi's reading (leading space, a sign, digits up to the first other
// character, none gives 0), then the low 8 bits.
uint8_t versionPart(const juce::String& token)
{
    return static_cast<uint8_t>(static_cast<int>(std::strtol(token.toRawUTF8(), nullptr, 10)));
}
} // namespace

PackedVersion parseVersionText(const juce::String& text)
{
    juce::StringArray tokens;
    // Empty parts count as tokens: "1..2" has three and reads as 1.0.2, while an empty text has
    // none and gives the zero version.
    tokens.addTokens(text, ".", "\"");
    if (tokens.size() == 3)
        return {versionPart(tokens[0]), versionPart(tokens[1]), versionPart(tokens[2]), 0};
    if (tokens.size() == 4)
        return {versionPart(tokens[0]), versionPart(tokens[1]), versionPart(tokens[2]), versionPart(tokens[3])};
    return {};
}

juce::String formatVersionBytes(const PackedVersion& version, bool withBuild)
{
    juce::String text = juce::String(int{version.majorPart()}) + "." + juce::String(int{version.minorPart()}) + "." +
                        juce::String(int{version.patchPart()});
    if (withBuild)
        text << "." << juce::String(int{version.buildPart()});
    return text;
}
