// Forcing a new link: the configuration made from the transmitter's answer
// and written into both simulated units.

#include "views/main/events/LinkPairing.h"

#include "UnitRig.h"

#include <gtest/gtest.h>

#include <regex>

using namespace main_view_events;
using namespace main_events_testing;

namespace
{

struct Pairing : ::testing::Test
{
    UnitRig hp{DeviceKind::Headphones};
    UnitRig tx{DeviceKind::Transmitter};

    PairingWrite pair(const std::string& transmitterConfig, const std::function<int()>& draw)
    {
        tx.unit->setValue("uwb_config", transmitterConfig);
        const auto config = makeNewLinkConfig(tx.middleware->identify(), draw);
        return writeLinkConfig(
            config, [&](const std::string& text) { return hp.middleware->setUwbConfig(text); },
            [&](const std::string& text) { return tx.middleware->setUwbConfig(text); });
    }

    static std::vector<std::string> configWrites(const UnitRig& rig, std::size_t from)
    {
        std::vector<std::string> texts;
        for (const auto& v : rig.writesSince(from, "uwb_config"))
            texts.push_back(v.c_str());
        return texts;
    }
};

// Draws from a list, for fixed outcomes.
std::function<int()> draws(std::vector<int> values)
{
    auto index = std::make_shared<std::size_t>(0);
    return [values, index] { return values[(*index)++ % values.size()]; };
}

} // namespace

TEST_F(Pairing, FiveEntriesKeepTheFirstTwoAndTheFifth)
{
    const auto hpFrom = hp.mark();
    const auto txFrom = tx.mark();
    // The second draw equals the first and is drawn again.
    EXPECT_EQ(pair("[1,2,3,4,5]", draws({7, 7, 200})), PairingWrite::written);
    EXPECT_EQ(configWrites(hp, hpFrom), std::vector<std::string>{"[1,2,7,200,5]"});
    EXPECT_EQ(configWrites(tx, txFrom), std::vector<std::string>{"[1,2,7,200,5]"});
}

TEST_F(Pairing, FourEntriesStayFour)
{
    const auto hpFrom = hp.mark();
    EXPECT_EQ(pair("[1,2,3,4]", draws({0, 254})), PairingWrite::written);
    EXPECT_EQ(configWrites(hp, hpFrom), std::vector<std::string>{"[1,2,0,254]"});
}

TEST_F(Pairing, ZeroOrUnusableEntriesWriteNothing)
{
    const auto hpFrom = hp.mark();
    const auto txFrom = tx.mark();
    for (const char* answer : {"[0,0,0,0,0]", "[0,0,0,0]", "[1,2,3]", "", "[1,2,x,4]", "[1,2,3,300]"})
        EXPECT_EQ(pair(answer, draws({1, 2})), PairingWrite::nothingToWrite) << answer;
    EXPECT_TRUE(configWrites(hp, hpFrom).empty());
    EXPECT_TRUE(configWrites(tx, txFrom).empty());
}

TEST_F(Pairing, AUnitThatFailsIsReportedAndTheOtherIsStillWritten)
{
    hp.middleware->setDevice(nullptr, true);
    const auto txFrom = tx.mark();
    EXPECT_EQ(pair("[1,2,3,4,5]", draws({10, 11})), PairingWrite::headphonesFailed);
    EXPECT_EQ(configWrites(tx, txFrom), std::vector<std::string>{"[1,2,10,11,5]"});
}

TEST(LinkPairing, WriteResultsForEachOutcome)
{
    UwbConfigValues config;
    config.value0 = 1;
    const auto yes = [](const std::string&) { return true; };
    const auto no = [](const std::string&) { return false; };
    EXPECT_EQ(writeLinkConfig(config, yes, yes), PairingWrite::written);
    EXPECT_EQ(writeLinkConfig(config, no, yes), PairingWrite::headphonesFailed);
    EXPECT_EQ(writeLinkConfig(config, yes, no), PairingWrite::transmitterFailed);
    EXPECT_EQ(writeLinkConfig(config, no, no), PairingWrite::bothFailed);
    int calls = 0;
    const auto counted = [&](const std::string&) { return ++calls > 0; };
    EXPECT_EQ(writeLinkConfig(UwbConfigValues{}, counted, counted), PairingWrite::nothingToWrite);
    EXPECT_EQ(calls, 0);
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
