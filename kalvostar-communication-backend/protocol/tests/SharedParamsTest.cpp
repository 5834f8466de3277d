/*
 * Drives a parameter map shared with views against a session built from a small message table and
 * a fake device. Tests queue values with setParameter or requestRead, or report them with
 * setByName and setLocalParameter, then run passes of flush, tick and refresh. They compare two
 * outcomes: the device transcript shows what was exchanged, and the entries marked changed show
 * what the views would receive. The last test keeps the map beyond the life of its session.
 */
#include "TestTable.h"

#include "fake-device/FakeKalvostarDevice.h"
#include "logger/CapturingLogger.h"
#include "protocol/SharedParams.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <utility>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::test;
using norvik::testing::CapturingLogger;
using norvik::testing::FakeKalvostarDevice;
using norvik::testing::hexBytes;
using Op = FakeKalvostarDevice::Op;
using Names = std::vector<std::string>;

namespace
{
constexpr int modeId = 22; // ids 0 and 22 both name "mode"
constexpr int resetId = 6;
constexpr int gainId = 32;
constexpr int textId = 8;

// The device thread's pass, as the middleware runs it.
class SharedParamsFlow : public ::testing::Test
{
protected:
    // Flushing comes first so that queued values are in the session before the tick exchanges
    // messages; refreshing comes last so that the entries take up what the tick left. The tick's
    // result is held back until then, so the refresh runs even when the tick fails.
    ReturnValue pass()
    {
        params->flushPendingWrites();
        const auto result = session->tick(device);
        params->refreshFromDevice();
        return result;
    }

    // What the middleware would publish: changed and not pending, then cleared.
    std::map<int, ParamValue> publish()
    {
        // Keyed by id, so comparisons do not depend on the order in which entries are visited. A
        // pending entry keeps its changed flag and can appear in a later call, while a published
        // one stays away until it is marked again.
        std::map<int, ParamValue> published;
        params->forEachEntry(
            [&](int id, SharedParams::Entry& entry)
            {
                if (entry.changed && !entry.pendingWrite)
                {
                    published[id] = entry.value;
                    entry.changed = false;
                }
            });
        return published;
    }

    FakeKalvostarDevice device;
    // Members are initialised in declaration order, and params is made from session, so session
    // has to stand before it.
    std::unique_ptr<SessionAPI::Impl> session =
        std::make_unique<SessionAPI::Impl>(testTable, testParamIds, false, nullptr);
    std::shared_ptr<SharedParams> params = session->makeSharedParams();
};

} // namespace

TEST_F(SharedParamsFlow, MapsIdsAndNames)
{
    EXPECT_EQ(params->getParamId("mode"), modeId) << "the greater of two ids wins";
    // Id 40 is listed in testParamIds, but its name has no row in testTable: the name lookup works
    // while find(40) yields nothing.
    EXPECT_EQ(params->getParamId("/gap/EQ0"), 40) << "a name the session lacks keeps its id";
    EXPECT_EQ(params->getParamId("nope"), -1);
    // Id 0 loses the lookup by name to 22 but still has an entry of its own.
    EXPECT_TRUE(params->find(0));
    EXPECT_FALSE(params->find(40)) << "no entry without a message";
    EXPECT_FALSE(params->find(1));
}

TEST_F(SharedParamsFlow, ViewValueIsSentAndReportedBack)
{
    // "gain" is a four-byte unsigned message, so 12 travels in little-endian order as 0c 00 00 00.
    params->setParameter(gainId, uint32_t{12});
    EXPECT_TRUE(publish().empty()) << "a pending value is not published";

    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write gain 0c 00 00 00"}));
    EXPECT_EQ(publish(), (std::map<int, ParamValue>{{gainId, uint32_t{12}}}));

    // A second pass with nothing new must not mark the entry again after publish() cleared it.
    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_TRUE(publish().empty());
}

TEST_F(SharedParamsFlow, PendingWriteWinsOverAReadOfTheSameMessage)
{
    // The unit holds 0x63, which is 99. The read in this pass fetches it, but the queued 12 is
    // written afterwards and is the value published.
    device.store("gain", hexBytes("63 00 00 00"));
    params->requestRead(gainId);
    params->setParameter(gainId, uint32_t{12});

    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"read gain 63 00 00 00", "write gain 0c 00 00 00"}));
    EXPECT_EQ(publish(), (std::map<int, ParamValue>{{gainId, uint32_t{12}}}));
}

// The views set a value while the tick talks about an earlier message ("/gap/lg").
TEST(SharedParamsDuringATick, ViewValueGoesOutOnceAndNeverBehindOldWriteBytes)
{
    struct Case
    {
        int id;
        ParamValue value;
        Names sent;
    };
    const Case cases[] = {
        // The unit had reported 4: its old write bytes (0) must not go out instead.
        {gainId, uint32_t{12}, {"write gain 0c 00 00 00"}},
        // A command is sent once, not again when the next pass packs it.
        {resetId, std::string("go"), {"write uwb_reset 67 6f 00 00 00 00 00 00"}},
    };
    for (const auto& c : cases)
    {
        FakeKalvostarDevice device;
        auto session = std::make_unique<SessionAPI::Impl>(testTable, testParamIds, false, nullptr);
        auto params = session->makeSharedParams();
        // Gives the session a reported 4 without a write, so the value known from the unit differs
        // from the bytes last packed for writing.
        params->setByName("gain", uint32_t{4});
        // This read gives the first tick something to exchange before "gain" and "uwb_reset",
        // which come later in name order, so the hook fires ahead of their turn.
        params->requestRead(textId);
        bool first = true;
        device.setCallHook(
            [&](const FakeKalvostarDevice::Call&)
            {
                // The hook runs on each device call, but the exchange lets just the first one set
                // the value.
                if (std::exchange(first, false))
                    params->setParameter(c.id, c.value);
            });

        // One pass is enough to trigger the hook; the further passes would reveal a value sent
        // twice or replaced by older bytes.
        for (int pass = 0; pass < 3; ++pass)
        {
            params->flushPendingWrites();
            ASSERT_EQ(session->tick(device), ReturnValue::Ok);
            params->refreshFromDevice();
        }
        EXPECT_EQ(device.namesOf(Op::Read), (Names{"/gap/lg"}));
        auto writes = device.transcriptLines();
        // The first transcript line is the read of "/gap/lg"; without it just the writes remain.
        writes.erase(writes.begin());
        EXPECT_EQ(writes, c.sent) << "parameter " << c.id;
        // In the command case nobody set "gain", so the reported 4 must survive all three passes.
        EXPECT_EQ(session->param("gain").get(), ParamValue(uint32_t{c.id == gainId ? 12u : 4u}));
    }
}

TEST_F(SharedParamsFlow, NotificationAfterAViewValueWinsAndNothingIsSent)
{
    // The view queues 12, then the unit reports 4. The later report cancels the queued write, so
    // the transcript stays empty and 4 is published.
    params->setParameter(gainId, uint32_t{12});
    params->setByName("gain", uint32_t{4});

    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_EQ(session->param("gain").get(), ParamValue(uint32_t{4}));
    EXPECT_EQ(publish(), (std::map<int, ParamValue>{{gainId, uint32_t{4}}}));
}

TEST_F(SharedParamsFlow, NotifiedAndLocalValuesReachTheViewsWithoutBeingSent)
{
    params->setByName("/gap/lg", std::string("en"));
    // Ids 0 and 22 share the name "mode", yet the change is published under 22 alone, the id that
    // was given.
    params->setLocalParameter(modeId, uint32_t{2});
    EXPECT_EQ(publish(), (std::map<int, ParamValue>{{textId, std::string("en")}, {modeId, uint32_t{2}}}));

    // A name without a message is ignored: the call does not throw and the next pass sends
    // nothing.
    params->setByName("not a message", uint32_t{1});
    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_EQ(session->param("mode").get(), ParamValue(uint32_t{2}));
}

TEST_F(SharedParamsFlow, WriteOnlyMessageIsNeverReportedChanged)
{
    // The table marks "uwb_reset" as writable but not readable, so it is sent without ever giving
    // the views a value.
    params->setParameter(resetId, std::string("go"));
    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_EQ(device.namesOf(Op::Write), (Names{"uwb_reset"}));
    EXPECT_TRUE(publish().empty());
}

TEST_F(SharedParamsFlow, SameBytesAsTheUnitAreNeitherSentNorReported)
{
    // The session starts with zero bytes for "gain", and 0 packs to those same four bytes, so
    // there is no difference to send.
    params->setParameter(gainId, uint32_t{0});
    ASSERT_EQ(pass(), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_TRUE(publish().empty());
}

TEST_F(SharedParamsFlow, ReportedValueOfTheWrongTypeRaisesAndChangesNothing)
{
    params->setByName("gain", uint32_t{5});
    // Uses up the change to 5, so the final publish() can show just what the rejected calls did.
    publish();
    try
    {
        params->setByName("gain", std::string("loud"));
        ADD_FAILURE() << "expected a type mismatch";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Variant type mismatch. Expected unt32_t.");
    }
    // The type must match exactly: a signed 1 is refused although its value would fit an unsigned
    // field.
    EXPECT_THROW(params->setLocalParameter(gainId, int32_t{1}), std::runtime_error);
    EXPECT_TRUE(publish().empty());
    EXPECT_EQ(params->find(gainId)->value, ParamValue(uint32_t{5}));
}

TEST_F(SharedParamsFlow, UnpackablePendingValueIsDroppedAndLaterWritesGoThrough)
{
    CapturingLogger logger;
    // Two of the three queued values have the wrong type for their message. Each must be dropped
    // by itself, without stopping the valid text from going out.
    params->setParameter(gainId, std::string("not a number"));
    params->setParameter(resetId, uint32_t{1});
    params->setParameter(textId, std::string("ok"));

    EXPECT_NO_THROW(pass());
    EXPECT_EQ(device.transcriptLines(), (Names{"write /gap/lg 6f 6b 00 00 00 00 00 00"}));
    ASSERT_EQ(logger.lines.size(), 2u);
    // "gain" was set first but is logged second, because the flush goes by ascending id: 6 before
    // 32.
    EXPECT_NE(logger.lines[0].find("uwb_reset"), std::string::npos) << logger.lines[0];
    EXPECT_NE(logger.lines[0].find("Variant type mismatch. Expected std::string."), std::string::npos)
        << logger.lines[0];
    EXPECT_NE(logger.lines[1].find("gain"), std::string::npos) << logger.lines[1];
    EXPECT_NE(logger.lines[1].find("Variant type mismatch. Expected unt32_t."), std::string::npos) << logger.lines[1];
    // The text comes back at the full eight bytes of its field, two letters and six zeros. The
    // explicit length keeps those zeros in the expected string.
    EXPECT_EQ(publish(), (std::map<int, ParamValue>{{textId, std::string("ok\0\0\0\0\0\0", 8)}, {gainId, uint32_t{0}}}))
        << "the views get the unit's value back; a command has none to show";

    device.clearTranscript();
    params->setParameter(gainId, uint32_t{7});
    EXPECT_NO_THROW(pass());
    EXPECT_EQ(device.transcriptLines(), (Names{"write gain 07 00 00 00"}));
}

// A view keeps the map after its unit disconnected and the device dropped the
// session: every operation stays safe (checked under AddressSanitizer too).
TEST(SharedParamsAfterTheSession, KeptMapStaysUsable)
{
    // Declared outside the inner block so that it outlives both the session and the device, which
    // are destroyed at the closing brace.
    std::shared_ptr<SharedParams> params;
    {
        FakeKalvostarDevice device;
        auto session =
            std::make_shared<SessionAPI>(std::make_unique<SessionAPI::Impl>(testTable, testParamIds, false, nullptr));
        params = session->impl->makeSharedParams();
        params->setByName("gain", uint32_t{4});
        ASSERT_EQ(session->impl->tick(device), ReturnValue::Ok);
    }

    params->setParameter(gainId, uint32_t{9});
    params->setParameter(resetId, std::string("go"));
    params->setByName("/gap/lg", std::string("en"));
    params->setLocalParameter(modeId, uint32_t{2});
    params->requestRead(gainId);
    // With the session gone the queued 9 cannot be delivered. The flush still clears the pending
    // flag, and the parameter keeps the 4 it was given earlier.
    params->flushPendingWrites();
    params->refreshFromDevice();

    const auto gain = params->find(gainId);
    ASSERT_TRUE(gain);
    EXPECT_FALSE(gain->pendingWrite);
    EXPECT_EQ(gain->param.get(), ParamValue(uint32_t{4})) << "the last bytes the session had";
    EXPECT_EQ(params->find(textId)->value, ParamValue(std::string("en")));
    EXPECT_EQ(params->find(modeId)->value, ParamValue(uint32_t{2}));
}
