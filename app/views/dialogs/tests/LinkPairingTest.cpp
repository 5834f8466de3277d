// The new link configuration made from the transmitter's answer, and its
// writing into both units.

#include "views/dialogs/LinkPairing.h"

#include "FakeDialogUnit.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

using namespace link_pairing;

TEST(LinkPairing, NewConfigFromTheTransmitterAnswer)
{
    struct Case
    {
        const char* answer;
        std::vector<int> draws;
        const char* expected; // formatted
    };
    const Case cases[] = {
        // The first two and the fifth kept; a second draw equal to the first is drawn again.
        {"[1,2,3,4,5]", {7, 7, 200}, "[1,2,7,200,5]"},
        {"[1,2,3,4]", {0, 254}, "[1,2,0,254]"},
        {"[0,0,9,0]", {3, 4}, "[0,0,3,4]"},
        // Nothing usable: all zero, which is never written; a fifth number stays as 0.
        {"[0,0,0,0,0]", {1, 2}, "[0,0,0,0,0]"},
        {"[0,0,0,0]", {1, 2}, "[0,0,0,0]"},
        {"[1,2,3]", {1, 2}, "[0,0,0,0]"},
        {"", {1, 2}, "[0,0,0,0]"},
        {"[1,2,x,4]", {1, 2}, "[0,0,0,0]"},
        {"[1,2,3,300]", {1, 2}, "[0,0,0,0]"},
        {"[1,2,3,4,256]", {1, 2}, "[0,0,0,0]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(norvik::kalvostar::formatUwbConfigList(makeNewLinkConfig(c.answer, fixedDraws(c.draws))), c.expected)
            << c.answer;
}

TEST(LinkPairing, RandomDrawsAlwaysDiffer)
{
    juce::Random random;
    for (int i = 0; i < 200; ++i)
    {
        const auto config = makeNewLinkConfig("[9,8,0,0,1]", [&] { return random.nextInt(255); });
        EXPECT_NE(config.value2, config.value3);
        EXPECT_EQ(config.value0, 9);
        EXPECT_EQ(config.value4, std::optional<uint8_t>(1));
    }
}

TEST(LinkPairing, WriteResultsForEachOutcome)
{
    UwbConfigValues config;
    config.value0 = 1;
    std::vector<std::string> written;
    const auto yes = [&](const std::string& text)
    {
        written.push_back(text);
        return true;
    };
    const auto no = [&](const std::string& text)
    {
        written.push_back(text);
        return false;
    };
    EXPECT_EQ(writeLinkConfig(config, yes, yes), PairingWrite::written);
    EXPECT_EQ(writeLinkConfig(config, no, yes), PairingWrite::headphonesFailed);
    EXPECT_EQ(writeLinkConfig(config, yes, no), PairingWrite::transmitterFailed);
    EXPECT_EQ(writeLinkConfig(config, no, no), PairingWrite::bothFailed);
    // Both units are always tried, whatever the first gives.
    EXPECT_EQ(written, std::vector<std::string>(8, "[1,0,0,0]"));

    written.clear();
    UwbConfigValues zeroWithFifth;
    zeroWithFifth.value4 = 0;
    EXPECT_EQ(writeLinkConfig(UwbConfigValues{}, yes, yes), PairingWrite::nothingToWrite);
    EXPECT_EQ(writeLinkConfig(zeroWithFifth, yes, yes), PairingWrite::nothingToWrite);
    EXPECT_TRUE(written.empty());
}
