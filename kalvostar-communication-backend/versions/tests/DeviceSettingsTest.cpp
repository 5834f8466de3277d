// The DSP settings record spread over the single DSP messages at connection.

#include <gtest/gtest.h>

#include "VersionTestSupport.h"
#include "protocol/SharedParams.h"

namespace norvik::kalvostar
{
namespace
{

using namespace testing;

// Each row sends one JSON record through the settings step and looks at one message afterwards.
// The test seeds the targets, places the record as the current value of gap_dsp_settings, calls
// readDeviceSettings and compares the current and stored text of the named message. A record is
// repeated in another row when a second message has to be looked at, as /mute at 1.1.11 is for
// gain and mute.
struct Spread
{
    const char* record;
    ApiVersion version;
    std::string_view message;
    // A gain is scaled by 100 and cut, not rounded: 0.123 gives 12, and 0.53 gives 52. The text is
    // then limited to the message size, so -12345 in the four bytes of /gap/lg/thr ends as -123.
    std::string current;
    // When the key is missing or null, or the record cannot be parsed, gain keeps its stored 8.
    // For mute, dim, /gap/mix and /gap/spatial the rows expect the stored value emptied while
    // current stays 7.
    std::string stored;
};

// Every target starts with current "7" and stored "8", so what the record
// leaves alone shows.
// clang-format off
const Spread spreads[] = {
    {R"({"/gain": 0.5})",      {1, 1, 11}, "gain", "50", "50"},
    {R"({"/gain": -0.5})",     {1, 1, 11}, "gain", "-50", "-50"},
    {R"({"/gain": 1})",        {1, 1, 11}, "gain", "100", "100"},
    {R"({"/gain": 0.123})",    {1, 1, 11}, "gain", "12", "12"},
    {R"({"/gain": 0.53})",     {1, 1, 11}, "gain", "52", "52"},
    {R"({"/gain": 0.59})",     {0, 9, 4},  "gain", "58", "58"},
    {R"({"/gain": 1e12})",     {1, 1, 11}, "gain", "2147", "2147"},
    {R"({"/gain": null})",     {1, 1, 11}, "gain", "7", "8"},
    {R"({"/mute": 1})",        {1, 1, 11}, "gain", "7", "8"},
    {R"({"/mute": 1})",        {1, 1, 11}, "mute", "1", "1"},
    {R"({"/mute": true})",     {1, 0, 4},  "mute", "1", "1"},
    {R"({"/mute": false})",    {1, 0, 4},  "mute", "0", "0"},
    {R"({"/mute": null})",     {1, 0, 4},  "mute", "7", ""},
    {R"({"dim": 1})",          {1, 1, 11}, "dim", "1", "1"},
    {R"({"/dim": 1})",         {1, 1, 11}, "dim", "7", ""},
    {R"({"/lg": 1})",          {0, 9, 7},  "/gap/lg", "1", "1"},
    {R"({"/lg/thr": -12})",    {1, 1, 11}, "/gap/lg/thr", "-12", "-12"},
    {R"({"/lg/thr": -12345})", {1, 1, 11}, "/gap/lg/thr", "-123", "-123"},
    {R"({"/mix": "2"})",       {1, 1, 11}, "/gap/mix", "2", "2"},
    {R"({"/sound_profile": 3})", {1, 1, 11}, "/gap/sound_profile", "3", "3"},
    {R"({"/spatial": 2})",     {0, 9, 14}, "/gap/spatial", "2", "2"},
    {R"({"/spatial": 2})",     {1, 1, 11}, "/gap/spatial", "2", "2"},
    {R"({"/mute":1} and more)", {1, 1, 11}, "mute", "1", "1"},
    {"abc",                    {1, 1, 11}, "mute", "7", ""},
    {"[1,2]",                  {1, 1, 11}, "/gap/mix", "7", ""},
    {"",                       {1, 1, 11}, "/gap/spatial", "7", ""},
    {"abc",                    {1, 1, 11}, "gain", "7", "8"},
};
// clang-format on

TEST(DeviceSettings, TheRecordFillsCurrentAndStoredValuesOfItsTargets)
{
    for (const auto& s : spreads)
    {
        SCOPED_TRACE(std::string(s.record) + " " + s.version.toString() + " " + std::string(s.message));
        // A fresh session per row keeps the values of one record from leaking into the next.
        Unit unit(NVH, s.version);
        for (const auto* name : {"gain", "mute", "dim", "/gap/lg", "/gap/lg/thr", "/gap/mix", "/gap/sound_profile"})
        {
            unit.session->param(name).setCurrentValue(std::string("7"));
            unit.session->param(name).storeValue(std::string("8"));
        }
        // Tables before 0.9.14 have no /gap/spatial, and the rows for 0.9.4 and 0.9.7 run on such
        // tables, so it is seeded only where it exists.
        if (unit.session->hasMessage("/gap/spatial"))
        {
            unit.session->param("/gap/spatial").setCurrentValue(std::string("7"));
            unit.session->param("/gap/spatial").storeValue(std::string("8"));
        }
        // The record is set directly as if it had already been read, so the step can be tested
        // without connecting.
        unit.session->param("gap_dsp_settings").setCurrentValue(std::string(s.record));
        unit.session->getVersionImpl()->readDeviceSettings(*unit.session, unit.device);
        EXPECT_EQ(unit.current(s.message), s.current);
        EXPECT_EQ(unit.stored(s.message), s.stored);
        // The step works from the record already held in the session and must not talk to the
        // device.
        EXPECT_TRUE(unit.exchanges().empty());
    }
}

// The session table has /gap/spatial and the record has its key, so only the choice of version
// class can keep the value out.
TEST(DeviceSettings, VersionsBeforeSpatialAudioLeaveItAlone)
{
    Unit unit(NVH, {1, 1, 11});
    unit.session->param("gap_dsp_settings").setCurrentValue(std::string(R"({"/spatial": 2})"));
    // The 0.9.13 class reads only the first seven keys, even on a table that has the message.
    const auto older = ApiVersionRegistry::getInstance().findCompatible(NVH, {0, 9, 13})->factory();
    older->readDeviceSettings(*unit.session, unit.device);
    // Nothing was seeded here, so an untouched value shows as empty and not as 7 or 8.
    EXPECT_EQ(unit.current("/gap/spatial"), "");
    EXPECT_EQ(unit.stored("/gap/spatial"), "");
}

TEST(DeviceSettings, ARecordFillingAllBytesIsReadWhole)
{
    std::string record = R"({"/mute": 1})";
    // The 12 characters of JSON are padded with spaces to 512, the full size of the message, which
    // leaves no room for a terminating zero.
    record.resize(512, ' ');
    Unit unit(NVH, {1, 1, 11});
    unit.session->param("gap_dsp_settings").setCurrentValue(record);
    unit.session->getVersionImpl()->readDeviceSettings(*unit.session, unit.device);
    EXPECT_EQ(unit.current("mute"), "1");
}

TEST(DeviceSettings, TransmittersAndMissingRecordsChangeNothing)
{
    // The transmitter tables have no gap_dsp_settings, so there is no record to spread.
    Unit transmitter(NVTX, {1, 1, 11});
    transmitter.session->param("gain").setCurrentValue(std::string("7"));
    transmitter.session->getVersionImpl()->readDeviceSettings(*transmitter.session, transmitter.device);
    EXPECT_EQ(transmitter.current("gain"), "7");

    // A headphones table without the record: the step leaves everything as it was.
    static constexpr PackedStructView table[] = {
        {"mute", {0, 1, 1, 0, 1, 0, 0, 0}, "c", 1, "Mute"},
    };
    const auto verImpl = ApiVersionRegistry::getInstance().findCompatible(NVH, {1, 1, 11})->factory();
    SessionAPI::Impl session(table, {}, false, verImpl);
    session.param("mute").setCurrentValue(std::string("7"));
    FakeKalvostarDevice device;
    // Besides the record, this table lacks the other targets too, and the step must cope with that
    // without throwing.
    EXPECT_NO_THROW(verImpl->readDeviceSettings(session, device));
    EXPECT_EQ(Unit::textOf(session.getMessage("mute").current), "7");
}

TEST(DeviceSettings, AfterConnectingTheFirstTickSendsNoneOfTheSpreadValues)
{
    Unit unit(NVH, {1, 1, 11});
    unit.device.store("/gap/comm_state", "10");
    unit.device.store("gap_dsp_settings", R"({"/gain": 0.5, "/mute": 1, "dim": 0, "/lg": 1, "/lg/thr": -9,
                                              "/mix": 2, "/sound_profile": 4, "/spatial": 1})");
    ASSERT_EQ(unit.session->readInitialState(unit.device), ReturnValue::Ok);
    // Drops the exchanges of connecting, so that writes() below lists only what the tick sent.
    unit.device.clearTranscript();
    ASSERT_EQ(unit.session->tick(unit.device), ReturnValue::Ok);
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // A write of gain or mute here would mean that a value just read was being sent back.
    for (const auto& line : unit.writes())
        EXPECT_TRUE(line.rfind("write /gap/meter/rate", 0) == 0 || line.rfind("write config_notify", 0) == 0) << line;

    const auto params = unit.session->makeSharedParams();
    const std::pair<int, std::string> shown[] = {{32, "50"}, {33, "1"}, {34, "0"}, {8, "1"},
                                                 {9, "-9"},  {16, "2"}, {7, "4"},  {12, "1"}};
    for (const auto& [id, text] : shown)
    {
        const auto entry = params->find(id);
        ASSERT_TRUE(entry) << id;
        const auto value = std::get<std::string>(entry->value);
        // The shared text may be followed by zero bytes. If there is no zero, find returns npos
        // and substr keeps the whole value.
        EXPECT_EQ(value.substr(0, value.find('\0')), text) << id;
    }
}

} // namespace
} // namespace norvik::kalvostar
