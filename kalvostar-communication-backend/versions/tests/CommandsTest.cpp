// The unit commands of the version classes: factory reset, identification,
// the new wireless configuration and the region change, as the unit sees them.

#include <gtest/gtest.h>

#include "VersionTestSupport.h"
#include "versions/VersionSettings.h"

namespace norvik::kalvostar
{
namespace
{

using namespace testing;
using Lines = std::vector<std::string>;

// Clearly artificial test values; the real ones live only in the settings.
constexpr const char* unlock = "246813";

TEST(FactoryReset, EveryClassSendsExactlyTheConfirmation)
{
    // The confirmation is taken from this setting, which is why TESTFR reappears in the expected
    // write.
    const ScopedSetting confirmation(versions::factoryResetSetting, "TESTFR");
    for (const int type : {NVH, NVTX})
    {
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        {
            SCOPED_TRACE(std::to_string(type) + " " + entry.version.toString());
            Unit unit(type, entry.version);
            unit.session->factoryReset(unit.device);
            // Comparing the whole transcript also rules out a second write or a read around the
            // reset.
            EXPECT_EQ(unit.exchanges(), Lines{"write factory_reset TESTFR"});
        }
    }
}

TEST(Identify, StartsTheLedsAndGivesTheTransmittersConfiguration)
{
    struct Case
    {
        int type;
        ApiVersion version;
        std::string result;
        Lines sent;
    };
    // Two independent behaviours meet here. The LED write appears for both types at 0.9.10 but not
    // at 0.9.7, while the configuration read belongs to NVTX alone and is already there at 0.9.7.
    // NVTX 0.9.7 therefore returns the list without touching the LEDs, and where both run, the LED
    // write comes first.
    const Case cases[] = {
        {NVH, {0, 9, 7}, "", {}},
        {NVH, {0, 9, 10}, "", {"write ident 2"}},
        {NVH, {1, 1, 11}, "", {"write ident 2"}},
        {NVTX, {0, 9, 5}, "", {}},
        {NVTX, {0, 9, 7}, "[7,8,9,10,11]", {"read uwb_config"}},
        {NVTX, {0, 9, 10}, "[7,8,9,10,11]", {"write ident 2", "read uwb_config"}},
        {NVTX, {1, 1, 11}, "[7,8,9,10,11]", {"write ident 2", "read uwb_config"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString());
        Unit unit(c.type, c.version);
        // Stored for both types, so an empty result means that the class did not ask for the list,
        // not that the unit had none.
        unit.device.store("uwb_config", "[7,8,9,10,11]");
        EXPECT_EQ(unit.session->identify(unit.device), c.result);
        EXPECT_EQ(unit.exchanges(), c.sent);
    }
}

TEST(IdentifyOff, EndsTheLedsFromVersion0_9_10)
{
    struct Case
    {
        int type;
        ApiVersion version;
        Lines sent;
    };
    const Case cases[] = {
        {NVH, {0, 9, 7}, {}},  {NVH, {0, 9, 10}, {"write ident 0"}},  {NVH, {1, 1, 2}, {"write ident 0"}},
        {NVTX, {0, 9, 7}, {}}, {NVTX, {0, 9, 10}, {"write ident 0"}}, {NVTX, {1, 1, 11}, {"write ident 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString());
        Unit unit(c.type, c.version);
        unit.session->identifyOff(unit.device);
        EXPECT_EQ(unit.exchanges(), c.sent);
    }
}

TEST(SetUwbConfig, WritesTheListAndResetsTheLinkAndSaysWhetherBothWentThrough)
{
    struct Case
    {
        int type;
        ApiVersion version;
        const char* failing; // a message whose write the unit refuses
        bool result;
        Lines sent;
    };
    const Lines both = {"write uwb_config [1,2,3,4,5]", "write uwb_reset 1"};
    // A class without this command sends nothing and returns false, as NVH 0.9.6 and NVTX 1.0.4
    // do. In the last two cases one write is refused: the reset still follows a refused
    // uwb_config, and a refusal of either one turns the result to false.
    const Case cases[] = {
        {NVH, {0, 9, 6}, nullptr, false, {}},         {NVH, {0, 9, 7}, nullptr, true, both},
        {NVH, {1, 1, 11}, nullptr, true, both},       {NVTX, {1, 0, 4}, nullptr, false, {}},
        {NVTX, {1, 0, 6}, nullptr, true, both},       {NVH, {1, 1, 11}, "uwb_config", false, both},
        {NVTX, {1, 1, 11}, "uwb_reset", false, both},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString() + " " + (c.failing ? c.failing : ""));
        Unit unit(c.type, c.version);
        // Has to be armed before the call. The refused write still shows up in the transcript, so
        // the failing cases expect both lines as well.
        if (c.failing)
            unit.device.failNext(FakeKalvostarDevice::Op::Write, c.failing, ReturnValue::UsbWriteError);
        EXPECT_EQ(unit.session->setUwbConfig(unit.device, "[1,2,3,4,5]"), c.result);
        EXPECT_EQ(unit.exchanges(), c.sent);
    }
}

struct RegionCase
{
    int type;
    ApiVersion version;
    Lines sent;
};

TEST(SetUwbRegion, EachVariantSendsItsSequence)
{
    const ScopedSetting setting(versions::regionUnlockSetting, unlock);
    const std::string pass = "write pass " + std::string(unlock);
    // The sequence changes step by step with the version. At 1.0.6 nothing is sent; 1.0.12
    // unlocks, writes the region and resets the link; 1.0.14 also reads the configuration and
    // writes it back patched before the reset. NVH 1.1.1 puts all of this between mode 0 and mode
    // 1, and from 1.1.2 on the unlock write is gone. The NVTX cases never touch the mode.
    const RegionCase cases[] = {
        {NVH, {1, 0, 6}, {}},
        {NVTX, {1, 0, 6}, {}},
        {NVH, {1, 0, 12}, {pass, "write uwb_region 17", "write uwb_reset 1"}},
        {NVTX, {1, 0, 12}, {pass, "write uwb_region 17", "write uwb_reset 1"}},
        {NVH,
         {1, 0, 14},
         {pass, "write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]", "write uwb_reset 1"}},
        {NVTX,
         {1, 0, 14},
         {pass, "write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]", "write uwb_reset 1"}},
        {NVH,
         {1, 1, 1},
         {"write mode 0", pass, "write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]",
          "write uwb_reset 1", "write mode 1"}},
        {NVH,
         {1, 1, 2},
         {"write mode 0", "write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]",
          "write uwb_reset 1", "write mode 1"}},
        {NVH,
         {1, 1, 11},
         {"write mode 0", "write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]",
          "write uwb_reset 1", "write mode 1"}},
        {NVTX,
         {1, 1, 2},
         {"write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]", "write uwb_reset 1"}},
        {NVTX,
         {1, 1, 11},
         {"write uwb_region 17", "read uwb_config", "write uwb_config [1,2,3,4,30]", "write uwb_reset 1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString());
        Unit unit(c.type, c.version);
        // With the value 30 passed below, the fifth number changes from 5 to 30, which gives the
        // [1,2,3,4,30] of the expected lines.
        unit.device.store("uwb_config", "[1,2,3,4,5]");
        unit.session->setUwbRegion(unit.device, 17, 30);
        EXPECT_EQ(unit.exchanges(), c.sent);
    }
}

TEST(SetUwbRegion, PatchesTheFifthNumberOnlyIntoAUsableList)
{
    struct Case
    {
        std::string config;
        int value;
        // nullopt means that the list is unusable and no uwb_config write may appear.
        std::optional<std::string> written;
    };
    // Four numbers are enough, as the value is then appended, and a sixth number is dropped.
    // Spaces vanish because the list is rebuilt from its numbers. The new value is cut to a byte,
    // so 300 becomes 300 - 256 = 44, whereas a stored number outside 0 to 255 makes the whole list
    // unusable.
    const Case cases[] = {
        {"[1,2,3,4]", 37, "[1,2,3,4,37]"},
        {"[1,2,3,4,5,6]", 37, "[1,2,3,4,37]"},
        {"[ 9, 8 ,7,6,5]", 300, "[9,8,7,6,44]"},
        {"", 37, std::nullopt},
        {"[1,2,3]", 37, std::nullopt},
        {"[1,,2,3,4]", 37, std::nullopt},
        {"[x,2,3,4]", 37, std::nullopt},
        // Numbers a byte cannot hold are not written back wrapped.
        {"[256,1,2,3,4]", 37, std::nullopt},
        {"[1,-1,2,3]", 37, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.config);
        CapturingLogger quiet;
        Unit unit(NVH, {1, 1, 2});
        unit.device.store("uwb_config", c.config);
        unit.session->setUwbRegion(unit.device, -3, c.value);
        Lines expected = {"write mode 0", "write uwb_region -3", "read uwb_config"};
        if (c.written)
            expected.push_back("write uwb_config " + *c.written);
        // The reset and the return to mode 1 are expected even when the list was not written, so
        // an unusable list does not leave the unit in mode 0.
        expected.push_back("write uwb_reset 1");
        expected.push_back("write mode 1");
        EXPECT_EQ(unit.exchanges(), expected);
    }
}

TEST(SetUwbRegion, WithoutTheUnlockSettingTheUnlockingVariantsSendNothingAndSaySo)
{
    // Unset, five digits, and five digits with a letter are all refused, while the six digits used
    // elsewhere in this file pass. The cast gives the list one element type; a bare nullptr beside
    // the strings would not compile.
    for (const char* value : {static_cast<const char*>(nullptr), "12345", "12345a"})
    {
        const ScopedSetting setting(versions::regionUnlockSetting, value);
        // Only the first element spells out std::pair, which fixes the type that the other braces
        // convert to.
        for (const auto& [type, version] :
             {std::pair{NVH, ApiVersion{1, 0, 12}}, {NVH, ApiVersion{1, 1, 1}}, {NVTX, ApiVersion{1, 0, 14}}})
        {
            SCOPED_TRACE(version.toString());
            CapturingLogger log;
            Unit unit(type, version);
            unit.device.store("uwb_config", "[1,2,3,4,5]");
            unit.session->setUwbRegion(unit.device, 17, 30);
            // For 1.1.1 this also shows that the setting is checked before the mode 0 write, so a
            // refused change leaves the mode alone.
            EXPECT_TRUE(unit.exchanges().empty());
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find("setUwbRegion failed"), std::string::npos);
        }
    }
    // The variants without an unlock step go ahead.
    const ScopedSetting none(versions::regionUnlockSetting, nullptr);
    Unit unit(NVH, {1, 1, 11});
    unit.device.store("uwb_config", "[1,2,3,4,5]");
    unit.session->setUwbRegion(unit.device, 17, 30);
    // The six are mode 0, the region, the configuration read, the patched write, the reset and
    // mode 1.
    EXPECT_EQ(unit.exchanges().size(), 6u);
}

TEST(SetUwbRegion, TheUnlockValueNeverReachesTheLog)
{
    const ScopedSetting setting(versions::regionUnlockSetting, unlock);
    CapturingLogger log;
    // 1.0.14 both sends the unlock value and patches the list, so one run gives the value a chance
    // to leak and a reason to log.
    Unit unit(NVH, {1, 0, 14});
    unit.device.store("uwb_config", "no list"); // makes the step log why it wrote nothing
    unit.session->setUwbRegion(unit.device, 17, 30);
    // Without a logged line the loop below would pass without checking anything.
    EXPECT_FALSE(log.lines.empty());
    for (const auto& line : log.lines)
        EXPECT_EQ(line.find(unlock), std::string::npos) << line;
}

} // namespace
} // namespace norvik::kalvostar
