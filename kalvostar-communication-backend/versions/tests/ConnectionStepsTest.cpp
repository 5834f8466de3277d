// The connection steps of the version classes against the fake unit:
// what each variant sends at connection and in the first tick, the wait for
// a ready unit on a test clock, the responsiveness probe and the meters.

#include <gtest/gtest.h>

#include "VersionTestSupport.h"
#include "clock/ManualClock.h"
#include "versions/VersionSettings.h"

namespace norvik::kalvostar
{
namespace
{

using namespace testing;
using Answer = FakeKalvostarDevice::Answer;
using Lines = std::vector<std::string>;

TEST(ConnectionSteps, HeadphonesOnePointZeroTwelveOverBluetooth)
{
    Unit unit(NVH, {1, 0, 12});
    ASSERT_EQ(unit.session->readInitialState(unit.device), ReturnValue::Ok);
    // This is the one connection case that pins reads and writes together, so moving a settings
    // read between two writes fails here, although the write-only comparison in the next test
    // would not notice.
    const Lines expected = {
        "write /gap/meter 1",
        "read /gap/EQ0",
        "read /gap/EQ1",
        "read /gap/EQ2",
        "read auto_shutdown",
        "read button_config",
        "write config_notify {\"batt_rate\":10}",
        "read configex",
        "read gap_dsp_settings",
        "write ident 1",
        "read lock",
        "read mode",
        "read target_volume_cfg",
        "read vp_enable",
        "write config_notify {\"rssi_rate\":30}",
    };
    EXPECT_EQ(unit.exchanges(), expected);

    // Dropping the connection's exchanges leaves just those of the tick to compare.
    unit.device.clearTranscript();
    ASSERT_EQ(unit.session->tick(unit.device), ReturnValue::Ok);
    EXPECT_EQ(unit.exchanges(), Lines{"write /gap/meter/rate 20"});
}

struct ConnectionCase
{
    int type;
    ApiVersion version;
    bool usb;
    Lines connectWrites;
    Lines firstTickWrites;
};

TEST(ConnectionSteps, EachVariantSendsItsStepsAtConnectionAndInTheFirstTick)
{
    const std::string batt = "write config_notify {\"batt_rate\":10}";
    const std::string rssi20 = "write config_notify {\"rssi_rate\":20}";
    const std::string modeOff = "write config_notify {\"mode_on\":0}";
    const std::string modeOn = "write config_notify {\"mode_on\":1}";
    // Up to 1.0.12 the meter switch is 1, the rssi rate 30 and the meter rate 20. From 1.0.14 the
    // switch is 3 and the rssi rate 20, and mode_on is set to 0 at connection and back to 1 in the
    // first tick. The meter rate then depends on the transport: 1.1.2 sends 20 over USB but 50
    // over Bluetooth. From 1.1.5 the meter switch moves behind the ident write. Transmitters write
    // nothing in either phase.
    const ConnectionCase cases[] = {
        {NVH,
         {0, 9, 4},
         false,
         {"write /gap/meter 1", batt, "write ident 1", "write config_notify {\"rssi_rate\":30}"},
         {"write /gap/meter/rate 20"}},
        {NVH,
         {1, 0, 12},
         true,
         {"write /gap/meter 1", batt, "write ident 1", "write config_notify {\"rssi_rate\":30}"},
         {"write /gap/meter/rate 20"}},
        {NVH,
         {1, 0, 14},
         false,
         {"write /gap/meter 3", batt, "write ident 1", rssi20, modeOff},
         {"write /gap/meter/rate 50", modeOn}},
        {NVH,
         {1, 1, 2},
         true,
         {"write /gap/meter 3", batt, "write ident 1", rssi20, modeOff},
         {"write /gap/meter/rate 20", modeOn}},
        {NVH,
         {1, 1, 2},
         false,
         {"write /gap/meter 3", batt, "write ident 1", rssi20, modeOff},
         {"write /gap/meter/rate 50", modeOn}},
        {NVH,
         {1, 1, 5},
         false,
         {batt, "write ident 1", "write /gap/meter 3", rssi20, modeOff},
         {"write /gap/meter/rate 50", modeOn}},
        {NVH,
         {1, 1, 11},
         true,
         {batt, "write ident 1", "write /gap/meter 3", rssi20, modeOff},
         {"write /gap/meter/rate 20", modeOn}},
        {NVTX, {0, 9, 5}, true, {}, {}},
        {NVTX, {1, 1, 11}, true, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString() + (c.usb ? " usb" : " ble"));
        Unit unit(c.type, c.version, c.usb);
        // The versions that poll their state before connecting need the ready state 10 here. For
        // the others it makes no difference.
        unit.device.store("/gap/comm_state", "10");
        ASSERT_EQ(unit.session->readInitialState(unit.device), ReturnValue::Ok);
        // Only writes are compared, so the settings reads of a version need not be listed in its
        // case.
        EXPECT_EQ(unit.writes(), c.connectWrites);
        unit.device.clearTranscript();
        ASSERT_EQ(unit.session->tick(unit.device), ReturnValue::Ok);
        EXPECT_EQ(unit.writes(), c.firstTickWrites);
    }
}

// Every step of every registered class uses only messages of its own table:
// a matrix row that names a variant its table cannot carry throws "Message not found".
TEST(ConnectionSteps, EveryClassRunsEveryStepOnItsOwnTable)
{
    // Without this setting the unlocking variants would give up before sending, and their messages
    // would go unchecked.
    const ScopedSetting unlock(versions::regionUnlockSetting, "246813");
    for (const int type : {NVH, NVTX})
    {
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        {
            // Both transports are run because the first tick can differ between them.
            for (const bool usb : {false, true})
            {
                SCOPED_TRACE(std::to_string(type) + " " + entry.version.toString() + (usb ? " usb" : " ble"));
                Unit unit(type, entry.version, usb);
                unit.device.store("/gap/comm_state", "10");
                // A usable list lets the region change get as far as its uwb_config write.
                unit.device.store("uwb_config", "[1,2,3,4,5]");
                EXPECT_EQ(unit.session->readInitialState(unit.device), ReturnValue::Ok);
                EXPECT_EQ(unit.session->tick(unit.device), ReturnValue::Ok);
                // These results are ignored, and only an exception counts as a failure. A throw
                // leaves the block, so the steps after it do not run for that class and a single
                // message can hide later ones.
                EXPECT_NO_THROW({
                    unit.session->setMeters(unit.device, false);
                    unit.session->setMeters(unit.device, true);
                    unit.session->identify(unit.device);
                    unit.session->setUwbConfig(unit.device, "[1,2,3,4,5]");
                    unit.session->identifyOff(unit.device);
                    unit.session->setUwbRegion(unit.device, 17, 30);
                    unit.session->probeResponsive(unit.device);
                    unit.session->factoryReset(unit.device);
                });
            }
        }
    }
}

TEST(ConnectionSteps, HeadphonesThatPollTheirStateReadItBeforeAnythingElse)
{
    Unit unit(NVH, {1, 1, 6});
    unit.device.store("/gap/comm_state", "10");
    ASSERT_EQ(unit.session->readInitialState(unit.device), ReturnValue::Ok);
    ASSERT_FALSE(unit.exchanges().empty());
    EXPECT_EQ(unit.exchanges().front(), "read /gap/comm_state");

    // State 15 ends the connection after this single read: no settings are read and nothing is
    // written to a unit that needs an update first.
    Unit notReady(NVH, {1, 1, 6});
    notReady.device.store("/gap/comm_state", "15");
    EXPECT_EQ(notReady.session->readInitialState(notReady.device), ReturnValue::FirmwareUpdateRequired);
    EXPECT_EQ(notReady.exchanges(), Lines{"read /gap/comm_state"});
}

struct WaitCase
{
    const char* what;
    // Given out in order before the stored state takes over, so {"7", "7"} with "15" stored means
    // two waits and then the update result.
    std::vector<Answer> scripted;
    std::string stored;
    ReturnValue result;
    std::size_t reads;
    int sleeps;
};

TEST(WaitUntilReady, PollsTheStateEvery200MsForUpTo10001Ms)
{
    const auto text = [](std::string_view t) { return Answer::ok(norvik::testing::textBytes(t)); };
    // State 10 is ready, 15 asks for an update, and 12 fails at once, while 7, -1, text that is no
    // number and empty text from a good read are polled again. Each unsuccessful poll is followed
    // by a sleep, the last one too: after 50 sleeps 10000 ms have passed, still under 10001, so a
    // 51st read and sleep follow and the wait ends at 10200 ms. A failed read with empty text
    // gives up without any sleep.
    const WaitCase cases[] = {
        {"ready at once", {}, "10", ReturnValue::Ok, 1, 0},
        {"needs an update", {}, "15", ReturnValue::FirmwareUpdateRequired, 1, 0},
        {"a state above ready", {}, "12", ReturnValue::InitialStateReadFailed, 1, 0},
        {"never ready", {}, "7", ReturnValue::InitialStateReadFailed, 51, 51},
        {"no number never ends early", {}, "abc", ReturnValue::InitialStateReadFailed, 51, 51},
        {"minus one, then ready", {text("-1")}, "10", ReturnValue::Ok, 2, 1},
        {"empty text from a good read, then ready", {text("")}, "10", ReturnValue::Ok, 2, 1},
        {"seven twice, then update", {text("7"), text("7")}, "15", ReturnValue::FirmwareUpdateRequired, 3, 2},
        {"failed read with empty text",
         {Answer::fail(ReturnValue::UsbReadError)},
         "10",
         ReturnValue::InitialStateReadFailed,
         1,
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The oldest and the newest of the polling versions used in this file have to behave
        // alike.
        for (const ApiVersion version : {ApiVersion{1, 1, 6}, ApiVersion{1, 1, 11}})
        {
            norvik::testing::ManualClock clock;
            Unit unit(NVH, version);
            // Must be set before the wait. On a real clock the cases that are never ready would
            // each take over ten seconds.
            unit.session->setClock(clock);
            unit.device.store("/gap/comm_state", c.stored);
            unit.device.scriptReads("/gap/comm_state", c.scripted);
            EXPECT_EQ(unit.session->waitUntilReady(unit.device), c.result);
            EXPECT_EQ(unit.device.namesOf(FakeKalvostarDevice::Op::Read).size(), c.reads);
            const auto sleeps = clock.sleeps();
            EXPECT_EQ(sleeps.size(), static_cast<std::size_t>(c.sleeps));
            for (const auto slept : sleeps)
                EXPECT_EQ(slept, std::chrono::milliseconds(200));
        }
    }
}

// A transport that writes its answer into the message and still reports a failure.
class FailsAfterWriting : public FakeKalvostarDevice
{
public:
    explicit FailsAfterWriting(std::string_view text) : written(norvik::testing::textBytes(text)) {}

    ReturnValue readMessage(IMessage& message) override
    {
        ++reads;
        // Copies no more than the message can hold. A shorter text leaves the remaining bytes as
        // they were, and an empty one changes nothing.
        std::copy_n(written.begin(), std::min(written.size(), message.getSize()), message.data());
        return ReturnValue::UsbReadError;
    }

    norvik::testing::Bytes written;
    int reads = 0;
};

// The text of a failed read decides before its result; what the session held
// before (a ready state here) never stands in for a text the unit did not send.
TEST(WaitUntilReady, TheTextOfAFailedReadDecidesFirst)
{
    // State 7 would be polled again after a good read. After a failed one it ends the wait, so
    // every case expects one read and no sleep.
    const std::pair<const char*, ReturnValue> cases[] = {
        {"10", ReturnValue::Ok},
        {"15", ReturnValue::FirmwareUpdateRequired},
        {"7", ReturnValue::InitialStateReadFailed},
        {"", ReturnValue::InitialStateReadFailed},
    };
    for (const auto& [written, result] : cases)
    {
        SCOPED_TRACE(written);
        norvik::testing::ManualClock clock;
        Unit unit(NVH, {1, 1, 11});
        unit.session->setClock(clock);
        unit.session->param("/gap/comm_state").storeValue(std::string("10"));
        // Runs against the ordinary fake unit, so that only the wait below meets the failing
        // transport and its read counter starts from zero.
        ASSERT_EQ(unit.session->tick(unit.device), ReturnValue::Ok);

        FailsAfterWriting transport(written);
        EXPECT_EQ(unit.session->waitUntilReady(transport), result);
        EXPECT_EQ(transport.reads, 1);
        EXPECT_EQ(clock.sleepCount(), 0u);
    }
}

TEST(WaitUntilReady, OtherVersionsAreReadyAtOnceWithoutAnExchange)
{
    // The version just below the polling ones, an early one and a transmitter. An empty transcript
    // shows that Ok is their fixed answer and not the outcome of a read.
    for (const auto& [type, version] :
         {std::pair{NVH, ApiVersion{1, 1, 5}}, {NVH, ApiVersion{0, 9, 4}}, {NVTX, ApiVersion{1, 1, 11}}})
    {
        Unit unit(type, version);
        EXPECT_EQ(unit.session->waitUntilReady(unit.device), ReturnValue::Ok);
        EXPECT_TRUE(unit.exchanges().empty());
    }
}

struct ProbeCase
{
    const char* what;
    ApiVersion version;
    // Left empty for the variants that must not ask for the state; their expected reads would
    // expose such a request.
    std::optional<std::string> commState;
    std::vector<Answer> loudnessGuard;
    bool responsive;
    Lines reads;
};

TEST(ProbeResponsive, AsksTheUnitAsItsVariantSays)
{
    const auto text = [](std::string_view t) { return Answer::ok(norvik::testing::textBytes(t)); };
    const std::string lg = "read /gap/lg";
    const Lines tenReads(10, lg);
    Lines stateAndTen = {"read /gap/comm_state"};
    stateAndTen.insert(stateAndTen.end(), tenReads.begin(), tenReads.end());
    // Variant A reads /gap/lg up to ten times and stops at the first answer that is not empty, so
    // "0" counts as a sign of life. Variant B asks for the state first. 15 counts as responsive
    // without further reads, 10 leads on to the same ten attempts, making at most 1 + 10 = 11
    // reads, and anything else is unresponsive at once. A version without a probe reports true and
    // sends nothing.
    const ProbeCase cases[] = {
        {"A: first read answers", {1, 0, 12}, std::nullopt, {text("1")}, true, {lg}},
        {"A: third read answers", {1, 1, 5}, std::nullopt, {text(""), text(""), text("0")}, true, {lg, lg, lg}},
        {"A: ten empty answers", {1, 0, 14}, std::nullopt, {}, false, tenReads},
        {"B: needs an update", {1, 1, 6}, "15", {}, true, {"read /gap/comm_state"}},
        {"B: ready and answering", {1, 1, 11}, "10", {text("1")}, true, {"read /gap/comm_state", lg}},
        {"B: ready but silent", {1, 1, 6}, "10", {}, false, stateAndTen},
        {"B: not a number", {1, 1, 6}, "x", {}, false, {"read /gap/comm_state"}},
        {"B: empty state", {1, 1, 11}, "", {}, false, {"read /gap/comm_state"}},
        {"B: another state", {1, 1, 11}, "7", {}, false, {"read /gap/comm_state"}},
        {"no probe", {1, 0, 6}, std::nullopt, {}, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Unit unit(NVH, c.version);
        if (c.commState)
            unit.device.store("/gap/comm_state", *c.commState);
        unit.device.scriptReads("/gap/lg", c.loudnessGuard);
        EXPECT_EQ(unit.session->probeResponsive(unit.device), c.responsive);
        EXPECT_EQ(unit.exchanges(), c.reads);
    }

    // Transmitters have no probe either, so they count as responsive without being asked.
    Unit transmitter(NVTX, {1, 1, 11});
    EXPECT_TRUE(transmitter.session->probeResponsive(transmitter.device));
    EXPECT_TRUE(transmitter.exchanges().empty());
}

TEST(SetMeters, WritesTheMeterSwitchOfTheVersion)
{
    struct Case
    {
        ApiVersion version;
        bool on;
        Lines sent;
    };
    // Switching off is 0 at both ends of the version range, while switching on is 1 up to 1.0.12
    // and 3 from 1.0.14, the same values that the connection steps write.
    const Case cases[] = {
        {{1, 1, 11}, false, {"write /gap/meter 0"}}, {{1, 0, 12}, true, {"write /gap/meter 1"}},
        {{0, 9, 4}, false, {"write /gap/meter 0"}},  {{1, 0, 14}, true, {"write /gap/meter 3"}},
        {{1, 1, 5}, true, {"write /gap/meter 3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version.toString());
        Unit unit(NVH, c.version);
        unit.session->setMeters(unit.device, c.on);
        EXPECT_EQ(unit.exchanges(), c.sent);
    }
    // For a transmitter the call is accepted but has no effect on the unit.
    Unit transmitter(NVTX, {1, 1, 11});
    transmitter.session->setMeters(transmitter.device, true);
    EXPECT_TRUE(transmitter.exchanges().empty());
}

} // namespace
} // namespace norvik::kalvostar
