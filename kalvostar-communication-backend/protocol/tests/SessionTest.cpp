/*
 * Drives a session against a fake unit and compares the transcript of reads and writes with the
 * values seen through parameter handles. A handle's set fills the bytes to send, storeValue fills
 * the bytes last known from the unit, and get returns the current value, which a tick brings up to
 * date. A tick walks its messages in name order, reading before writing, and stops at the first
 * failure. Initial reading and the direct getValue and setValue calls are separate paths with
 * their own rules, and the last test checks that disturbed and interrupted ticks end in the same
 * state.
 */
#include "TestTable.h"

#include "fake-device/FakeKalvostarDevice.h"
#include "protocol/SessionAPI.h"

#include <gtest/gtest.h>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::test;
using norvik::testing::FakeKalvostarDevice;
using norvik::testing::hexBytes;
using Op = FakeKalvostarDevice::Op;
using Names = std::vector<std::string>;

namespace
{
// The framework builds a new fixture for each test, so the unit starts with an empty transcript.
// The session is made by the test itself because USB presence and the version object are fixed at
// construction.
class Session : public ::testing::Test
{
protected:
    std::unique_ptr<SessionAPI::Impl> make(bool usbPresent, std::shared_ptr<SessionAPI::VersionImpl> version = nullptr)
    {
        return std::make_unique<SessionAPI::Impl>(testTable, testParamIds, usbPresent, std::move(version));
    }

    FakeKalvostarDevice device;
};

// A transport that writes part of an answer into the message and then fails.
class FailsAfterWriting : public FakeKalvostarDevice
{
public:
    explicit FailsAfterWriting(std::string_view text) : written(norvik::testing::textBytes(text)) {}

    ReturnValue readMessage(IMessage& message) override
    {
        // The copy is cut to the message size, and bytes beyond the text stay as the caller passed
        // them. That makes it visible what the caller's buffer held before the read.
        std::copy_n(written.begin(), std::min(written.size(), message.getSize()), message.data());
        return ReturnValue::UsbReadError;
    }

    norvik::testing::Bytes written;
};
} // namespace

TEST_F(Session, KeepsTheFirstOfTwoEqualNamesAndRejectsUnknownNames)
{
    auto session = make(false);
    // The table has two rows called "gain"; the type shows which one was kept, and the count of 7
    // shows that the other did not become a parameter of its own.
    EXPECT_EQ(session->getMessage("gain").descriptor.type, "u");
    EXPECT_EQ(session->getParams().size(), 7u);
    // The inner catch checks the text and must rethrow, since EXPECT_THROW would otherwise see no
    // exception at all.
    EXPECT_THROW(
        {
            try
            {
                session->param("nope");
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Message not found");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(session->getMessage("nope"), std::runtime_error);
}

TEST_F(Session, TickPollsUsbPolledMessagesOnlyWhenTheUnitHadUsb)
{
    EXPECT_EQ(make(true)->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.namesOf(Op::Read), (Names{"mode", "usb_sample_rate"}));

    device.clearTranscript();
    EXPECT_EQ(make(false)->tick(device), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
}

TEST_F(Session, ReadRequestsAreServedOnceInByteWiseNameOrder)
{
    auto session = make(false);
    device.store("gain", hexBytes("07 00 00 00"));
    // Requested in the opposite of the expected order: '/' (0x2f) sorts before 'g' (0x67), so
    // "/gap/lg" is read first. The four bytes 07 00 00 00 are little-endian and give 7.
    session->param("gain").requestRead();
    session->param("/gap/lg").requestRead();
    session->param("lock").requestRead(); // not a tick message

    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.namesOf(Op::Read), (Names{"/gap/lg", "gain"}));
    EXPECT_EQ(session->param("gain").get(), ParamValue(uint32_t{7}));

    // A second tick with no new request must stay silent, which shows that serving a read clears
    // its request.
    device.clearTranscript();
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
}

TEST_F(Session, FirstFailureEndsThePassAndKeepsTheLastGoodValue)
{
    auto session = make(true);
    device.store("mode", hexBytes("01 00 00 00"));
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);

    device.store("mode", hexBytes("02 00 00 00"));
    device.failNext(Op::Read, "mode", ReturnValue::UsbReadTimeout);
    session->param("gain").requestRead();
    session->param("uwb_reset").set(std::string("go"));
    device.clearTranscript();

    // In name order the walk is gain, mode, usb_sample_rate, uwb_reset. The failure at mode ends
    // it, so the last two are not reached, and mode keeps the 1 from the first tick.
    EXPECT_EQ(session->tick(device), ReturnValue::UsbReadTimeout);
    EXPECT_EQ(device.transcriptLines(), (Names{"read gain 00 00 00 00", "read mode"}));
    EXPECT_EQ(session->param("mode").get(), ParamValue(uint32_t{1}));

    device.clearTranscript();
    // The command set before the failed tick is still waiting and goes out now, while gain is not
    // read again because its request was already served. "go" is 67 6f, padded with zeros to the
    // message's 8 bytes.
    EXPECT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"read mode 02 00 00 00", "read usb_sample_rate 00 00 00 00",
                                               "write uwb_reset 67 6f 00 00 00 00 00 00"}));
}

TEST_F(Session, CommandsGoOutOnceAndAreZeroedEvenWhenSendingFails)
{
    auto session = make(false);
    auto reset = session->param("uwb_reset");

    reset.set(std::string(""));
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty()) << "all-zero command bytes are never sent";

    // A command has no pending flag set here: non-zero bytes are what make the tick send it, and
    // zeroing them afterwards is what keeps the second tick quiet.
    reset.set(std::string("go"));
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write uwb_reset 67 6f 00 00 00 00 00 00"}));

    device.clearTranscript();
    // A failed send clears the bytes too, so the command is dropped rather than retried; a caller
    // that still wants it has to set it again. Hence one write in two ticks.
    device.failNext(Op::Write, "uwb_reset", ReturnValue::UsbWriteError);
    reset.set(std::string("x"));
    EXPECT_EQ(session->tick(device), ReturnValue::UsbWriteError);
    EXPECT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.namesOf(Op::Write), (Names{"uwb_reset"}));
}

TEST_F(Session, PendingWriteIsSentOnceAndBecomesTheCurrentValue)
{
    auto session = make(false);
    auto gain = session->param("gain");
    // For a message that can also be read, the pending flag decides whether to send. Set the value
    // first and the flag second, so that a tick running in between cannot send the old bytes.
    gain.set(uint32_t{5});
    gain.setPendingWrite(true);

    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write gain 05 00 00 00"}));
    EXPECT_EQ(gain.get(), ParamValue(uint32_t{5}));
    EXPECT_EQ(session->getMessage("gain").pendingWrite, 0);
}

// A value set for writing that the unit already holds (the views echo what
// they were shown) is settled without being sent, so that the program never
// writes it back over a value the unit takes later.
TEST_F(Session, WriteEqualToStoredIsSettledAndTheUnitsLaterValueStays)
{
    struct Case
    {
        const char* name;
        bool usbPresent;
        bool requestRead; // else the tick polls it over USB
    };
    // The three cases reach the same rule by different routes: gain is read on request, the other
    // two are polled because USB is present.
    for (const auto& c : {Case{"gain", false, true}, Case{"usb_sample_rate", true, false}, Case{"mode", true, false}})
    {
        SCOPED_TRACE(c.name);
        FakeKalvostarDevice unit;
        auto session = make(c.usbPresent);
        auto param = session->param(c.name);
        // A new unit answers with zeros, so 0 equals what is stored and the flag is settled
        // without a write.
        param.set(uint32_t{0});
        param.setPendingWrite(true);

        ASSERT_EQ(session->tick(unit), ReturnValue::Ok);
        EXPECT_TRUE(unit.namesOf(Op::Write).empty());

        unit.store(c.name, hexBytes("09 00 00 00"));
        if (c.requestRead)
            param.requestRead();
        // Had the flag survived the first tick, the 0 would differ from the 9 just read and be
        // written over it. The second tick here would catch a write that comes one tick late.
        ASSERT_EQ(session->tick(unit), ReturnValue::Ok);
        ASSERT_EQ(session->tick(unit), ReturnValue::Ok);
        EXPECT_TRUE(unit.namesOf(Op::Write).empty());
        EXPECT_EQ(param.get(), ParamValue(uint32_t{9}));
        EXPECT_EQ(unit.stored(c.name), hexBytes("09 00 00 00"));
    }
}

// A value that differs from the unit's is still the user's: it wins over what
// the unit reports in the same tick.
TEST_F(Session, PendingValueWinsOverTheValueReadInTheSameTick)
{
    auto session = make(true);
    auto rate = session->param("usb_sample_rate");
    rate.set(uint32_t{5});
    rate.setPendingWrite(true);
    device.store("usb_sample_rate", hexBytes("09 00 00 00"));

    // The comparison uses the bytes read in this very tick: 9 arrives, differs from the pending 5,
    // and 5 is sent. It then becomes current and the flag is cleared, so the 9 is never shown as
    // the value.
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"read mode 00 00 00 00", "read usb_sample_rate 09 00 00 00",
                                               "write usb_sample_rate 05 00 00 00"}));
    EXPECT_EQ(rate.get(), ParamValue(uint32_t{5}));
    EXPECT_EQ(session->getMessage("usb_sample_rate").pendingWrite, 0);
}

TEST_F(Session, NotifiedValueBecomesCurrentAtTheNextTickWithoutBeingSent)
{
    auto session = make(false);
    auto gain = session->param("gain");
    gain.storeValue(uint32_t{3});

    // The stored bytes turn into the current value during the tick, without any traffic. The
    // change mark lasts until the next tick, so whoever reacts to it has to look between two
    // ticks.
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_EQ(gain.get(), ParamValue(uint32_t{3}));
    EXPECT_TRUE(gain.hasChanged());

    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_FALSE(gain.hasChanged());
}

TEST_F(Session, InitialReadWalksConnectionMessagesInNameOrder)
{
    struct Case
    {
        bool usbPresent;
        Names reads;
    };
    // Unlike a tick, the initial read takes its messages without a request, "version" among them.
    // USB presence adds the two polled ones at their places in name order.
    for (const auto& c : {Case{false, {"/gap/lg", "gain", "version"}},
                          Case{true, {"/gap/lg", "gain", "mode", "usb_sample_rate", "version"}}})
    {
        FakeKalvostarDevice unit;
        unit.store("version", std::string_view("1,1,11"));
        auto version = std::make_shared<RecordingVersion>();
        auto session = make(c.usbPresent, version);
        // One waiting command and one pending value are prepared: the command is sent during the
        // initial read, the value is left for a later tick with its flag still 1.
        session->param("uwb_reset").set(std::string("on"));
        session->param("gain").setPendingWrite(true);

        EXPECT_EQ(session->readInitialState(unit), ReturnValue::Ok);
        EXPECT_EQ(unit.namesOf(Op::Read), c.reads) << "usbPresent " << c.usbPresent;
        EXPECT_EQ(unit.namesOf(Op::Write), (Names{"uwb_reset"})) << "readable messages are never written here";
        EXPECT_EQ(version->steps,
                  (Names{"waitUntilReady", "startNotifications", "startMonitoring", "readDeviceSettings"}));
        EXPECT_EQ(session->getMessage("gain").pendingWrite, 1) << "flag bytes are not touched";
        // The text is padded with zeros to the message width, so just the 6 characters of "1,1,11"
        // are compared.
        EXPECT_EQ(std::get<std::string>(session->param("version").get()).substr(0, 6), "1,1,11");
    }
}

TEST_F(Session, InitialReadStopsAtTheFirstFailure)
{
    auto version = std::make_shared<RecordingVersion>();
    // Readiness comes before any traffic, so a refusal here leaves the transcript empty and the
    // version object with a single step.
    version->readyResult = ReturnValue::FirmwareUpdateRequired;
    EXPECT_EQ(make(false, version)->readInitialState(device), ReturnValue::FirmwareUpdateRequired);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_EQ(version->steps, (Names{"waitUntilReady"}));

    version = std::make_shared<RecordingVersion>();
    device.failNext(Op::Read, "gain", ReturnValue::BlePeripheralError);
    EXPECT_EQ(make(false, version)->readInitialState(device), ReturnValue::BlePeripheralError);
    EXPECT_EQ(device.namesOf(Op::Read), (Names{"/gap/lg", "gain"}));
    // The recorded steps also show where reading belongs: after notifications are started and
    // before monitoring begins. A failed read therefore leaves the later two steps undone.
    EXPECT_EQ(version->steps, (Names{"waitUntilReady", "startNotifications"}));
}

TEST_F(Session, WithoutAVersionClassStepsFallBack)
{
    auto session = make(false);
    // The initial read treats the version object as optional and succeeds without it, whereas
    // asking for the same step directly reports Fail. The other direct calls answer with an empty
    // or false result.
    EXPECT_EQ(session->readInitialState(device), ReturnValue::Ok);
    EXPECT_EQ(session->waitUntilReady(device), ReturnValue::Fail);
    EXPECT_EQ(session->identify(device), "");
    EXPECT_FALSE(session->setUwbConfig(device, "[1,2,3,4]"));
    EXPECT_FALSE(session->probeResponsive(device));
}

TEST_F(Session, GetValueReadsStraightFromTheUnitUpToTheFirstZero)
{
    auto session = make(false);
    device.store("/gap/lg", hexBytes("41 42 00 43 00 00 00 00"));

    std::string text;
    EXPECT_EQ(session->getValue(device, "/gap/lg", text), ReturnValue::Ok);
    // The bytes are 41 42 00 43: the text ends at the zero, and the 43 behind it is ignored.
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(session->param("/gap/lg").get(), ParamValue(std::string(8, '\0'))) << "session bytes untouched";

    // The two errors differ: an unknown name is a runtime_error, a known message that cannot be
    // read is a bad_optional_access.
    EXPECT_THROW(session->getValue(device, "nope", text), std::runtime_error);
    EXPECT_THROW(session->getValue(device, "uwb_reset", text), std::bad_optional_access);
}

TEST_F(Session, FailedGetValueGivesWhatTheUnitWroteAndNeverTheSessionsBytes)
{
    auto session = make(false);
    // A stored value has to pass through a tick before it is current; the text fills the 8 bytes
    // completely, so a leftover of it could not be hidden by padding.
    session->param("/gap/lg").storeValue(std::string("OLDVALUE"));
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->param("/gap/lg").get(), ParamValue(std::string("OLDVALUE")));

    for (const auto* written : {"", "1", "10", "15"})
    {
        FailsAfterWriting unit(written);
        // The old content of the output string must go even though the call fails. If the read
        // buffer started from the session's bytes, the answer "1" would come back as "1LDVALUE".
        std::string text = "left over";
        EXPECT_EQ(session->getValue(unit, "/gap/lg", text), ReturnValue::UsbReadError);
        EXPECT_EQ(text, written);
    }
    EXPECT_EQ(session->param("/gap/lg").get(), ParamValue(std::string("OLDVALUE"))) << "session bytes untouched";
}

TEST_F(Session, ValuesSetWhileTheTickTalksToTheUnitGoOutInTheNextTickOnce)
{
    auto session = make(false);
    auto gain = session->param("gain");
    auto reset = session->param("uwb_reset");
    session->param("/gap/lg").requestRead();
    device.setCallHook(
        [&](const FakeKalvostarDevice::Call& call)
        {
            // Without this test the hook would set both values again during their own writes, and
            // they would go out in the third tick as well.
            if (call.name != "/gap/lg")
                return;
            gain.set(uint32_t{5});
            gain.setPendingWrite(true);
            reset.set(std::string("go"));
        });

    // Both messages sort after "/gap/lg" and have not been visited when the hook runs, yet they
    // wait: the tick sends what was set before it began. The values must survive its end, though,
    // and go out in the next one.
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"read /gap/lg 00 00 00 00 00 00 00 00"}));
    device.clearTranscript();
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write gain 05 00 00 00", "write uwb_reset 67 6f 00 00 00 00 00 00"}));
}

TEST_F(Session, PendingValueBehindAFailedReadGoesOutInTheNextTick)
{
    auto session = make(false);
    auto gain = session->param("gain");
    gain.set(uint32_t{5});
    gain.setPendingWrite(true);
    session->param("/gap/lg").requestRead();
    device.failNext(Op::Read, "/gap/lg", ReturnValue::BlePeripheralError);

    // The failing read comes first in name order, so the pending gain is not reached. Its flag and
    // bytes stay, while the read request is used up.
    EXPECT_EQ(session->tick(device), ReturnValue::BlePeripheralError);
    EXPECT_EQ(device.transcriptLines(), (Names{"read /gap/lg"}));
    device.clearTranscript();
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write gain 05 00 00 00"})) << "the failed read is not repeated";
    EXPECT_EQ(gain.get(), ParamValue(uint32_t{5}));
}

TEST_F(Session, SetValueSendsTheTextNowAndOnlyOnce)
{
    auto session = make(false);
    EXPECT_EQ(session->setValue(device, "uwb_reset", "go"), ReturnValue::Ok);
    // setValue has already sent the text by itself. The tick follows to show that no bytes were
    // left behind for it to send a second time.
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write uwb_reset 67 6f 00 00 00 00 00 00"}));

    EXPECT_THROW(session->setValue(device, "nope", "x"), std::runtime_error);
    // "version" exists but cannot be written, which is reported differently from the unknown name
    // above.
    EXPECT_THROW(session->setValue(device, "version", "x"), std::bad_optional_access);
    try
    {
        // Reaching the next line means nothing was thrown. ADD_FAILURE records this without
        // throwing, so the catch below sees exceptions from setValue alone. The text is compared
        // exactly and must change together with the code that throws it.
        session->setValue(device, "gain", "1");
        ADD_FAILURE() << "a text does not pack into a \"u\" message";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Variant type mismatch. Expected unt32_t.");
    }
}

namespace
{
// Reads every tick message once and sends a new value of every writable one.
struct BusyPass
{
    BusyPass()
        : session(std::make_unique<SessionAPI::Impl>(busyTable, std::map<int, std::string_view>{}, false, nullptr))
    {
        // The unit holds "unit" while the session will send 7 or "view". The difference matters,
        // since a write equal to the stored bytes would be settled silently.
        for (const auto& d : busyTable)
            device.store(std::string(d.name), std::string_view("unit"));
        for (const auto& d : busyTable)
        {
            if (!d.inTick())
                continue;
            auto param = session->param(d.name);
            if (d.readable())
                param.requestRead();
            if (d.writable())
                param.set(d.typeLetter() == 'u' ? ParamValue(uint32_t{7}) : ParamValue(std::string("view")));
            // A write-only message goes out because of its bytes, so the flag is needed just for
            // those that are readable too.
            if (d.readable() && d.writable())
                param.setPendingWrite(true);
        }
    }

    // Every message's bytes and flags after the pass.
    std::vector<std::string> state() const
    {
        std::vector<std::string> lines;
        for (const auto& d : busyTable)
        {
            const auto m = session->getMessage(d.name);
            // A message may lack one of its byte buffers; "-" keeps that apart from a buffer full
            // of zeros.
            const auto hex = [](const auto& bytes) { return bytes ? norvik::testing::toHex(*bytes) : "-"; };
            lines.push_back(std::string(d.name) + " current " + hex(m.current) + " stored " + hex(m.stored) +
                            " write " + hex(m.write) + " pending " + std::to_string(m.pendingWrite) + " requested " +
                            std::to_string(m.readRequested));
        }
        return lines;
    }

    FakeKalvostarDevice device;
    std::unique_ptr<SessionAPI::Impl> session;
};
} // namespace

// However the busy pass goes (undisturbed; with a handle touching a message
// outside the tick meanwhile; cut by a failure and finished by the next
// tick), every message ends the same and the unit hears the same.
TEST(SessionBusyTick, EndsTheSameWhateverHappensMeanwhile)
{
    BusyPass undisturbed;
    ASSERT_EQ(undisturbed.session->tick(undisturbed.device), ReturnValue::Ok);
    const auto expectedState = undisturbed.state();
    const auto expectedCalls = undisturbed.device.transcriptLines();
    // Ten reads and nine writes, interleaved by message: a0 is read and then written before the
    // walk moves on.
    ASSERT_EQ(expectedCalls.size(), 10u + 9u);
    EXPECT_EQ(expectedCalls.front(), "read a0 75 6e 69 74");
    EXPECT_EQ(expectedCalls[1], "write a0 76 69 65 77");
    EXPECT_EQ(expectedCalls.back(), "write c0 76 69 65 77 00 00 00 00");
    EXPECT_EQ(undisturbed.session->param("a3").get(), ParamValue(std::string("view") + std::string(28, '\0')));
    // b1 is 3 bytes wide, so "unit" arrives as "uni", and that remains current. a3 shows the
    // opposite case, with "view" padded to 32 bytes.
    EXPECT_EQ(undisturbed.session->param("b1").get(), ParamValue(std::string("uni")));
    // For a0 the read first stored 75 6e 69 74, then the sent "view" replaced it as both stored
    // and current. The write bytes remain after sending; the cleared flag is what prevents another
    // write.
    EXPECT_EQ(expectedState.front(),
              "a0 current 76 69 65 77 stored 76 69 65 77 write 76 69 65 77 pending 0 requested 0");

    BusyPass touched;
    bool first = true;
    touched.device.setCallHook(
        [&](const FakeKalvostarDevice::Call&)
        {
            // The exchange makes this happen at the first device call and not again, so the tick
            // is disturbed once while it is under way.
            if (std::exchange(first, false))
                touched.session->param("z0").storeValue(std::string("note"));
        });
    ASSERT_EQ(touched.session->tick(touched.device), ReturnValue::Ok);
    EXPECT_EQ(touched.device.transcriptLines(), expectedCalls);
    auto state = touched.state();
    EXPECT_EQ(state.back(), "z0 current 00 00 00 00 stored 6e 6f 74 65 write 00 00 00 00 pending 0 requested 0");
    // The note is the one intended difference: stored holds it while current is still zero. With
    // that last line replaced, the remaining lines can be compared as a whole.
    state.back() = expectedState.back();
    EXPECT_EQ(state, expectedState);

    BusyPass cut;
    cut.device.failNext(Op::Read, "a5", ReturnValue::UsbReadTimeout);
    EXPECT_EQ(cut.session->tick(cut.device), ReturnValue::UsbReadTimeout);
    EXPECT_EQ(cut.device.transcriptLines().back(), "read a5");
    // Ask before the second tick, or a5 would be written without being read and the final states
    // could differ.
    cut.session->param("a5").requestRead(); // a failed read is not repeated unless asked again
    cut.device.clearTranscript();
    ASSERT_EQ(cut.session->tick(cut.device), ReturnValue::Ok);
    const auto rest = cut.device.transcriptLines();
    ASSERT_FALSE(rest.empty());
    // Starting at a5 shows that messages finished before the failure are neither read nor sent
    // again. Searching from position 0 makes this a prefix test, so the padding that follows need
    // not be spelled out.
    EXPECT_EQ(rest.front().rfind("read a5 75 6e 69 74 00", 0), 0u) << rest.front();
    EXPECT_EQ(rest.back(), expectedCalls.back());
    EXPECT_EQ(cut.state(), expectedState);
}
