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
        std::copy_n(written.begin(), std::min(written.size(), message.getSize()), message.data());
        return ReturnValue::UsbReadError;
    }

    norvik::testing::Bytes written;
};
} // namespace

TEST_F(Session, KeepsTheFirstOfTwoEqualNamesAndRejectsUnknownNames)
{
    auto session = make(false);
    EXPECT_EQ(session->getMessage("gain").descriptor.type, "u");
    EXPECT_EQ(session->getParams().size(), 7u);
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
    session->param("gain").requestRead();
    session->param("/gap/lg").requestRead();
    session->param("lock").requestRead(); // not a tick message

    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.namesOf(Op::Read), (Names{"/gap/lg", "gain"}));
    EXPECT_EQ(session->param("gain").get(), ParamValue(uint32_t{7}));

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

    EXPECT_EQ(session->tick(device), ReturnValue::UsbReadTimeout);
    EXPECT_EQ(device.transcriptLines(), (Names{"read gain 00 00 00 00", "read mode"}));
    EXPECT_EQ(session->param("mode").get(), ParamValue(uint32_t{1}));

    device.clearTranscript();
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

    reset.set(std::string("go"));
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write uwb_reset 67 6f 00 00 00 00 00 00"}));

    device.clearTranscript();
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
    gain.set(uint32_t{5});
    gain.setPendingWrite(true);

    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write gain 05 00 00 00"}));
    EXPECT_EQ(gain.get(), ParamValue(uint32_t{5}));
    EXPECT_EQ(session->getMessage("gain").pendingWrite, 0);
}

TEST_F(Session, WriteEqualToStoredWaitsAndWinsOverTheNextReadDifference)
{
    auto session = make(false);
    auto gain = session->param("gain");
    gain.set(uint32_t{0});
    gain.setPendingWrite(true);

    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_EQ(session->getMessage("gain").pendingWrite, 1);

    device.store("gain", hexBytes("09 00 00 00"));
    gain.requestRead();
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"read gain 09 00 00 00", "write gain 00 00 00 00"}));
    EXPECT_EQ(gain.get(), ParamValue(uint32_t{0}));
}

TEST_F(Session, NotifiedValueBecomesCurrentAtTheNextTickWithoutBeingSent)
{
    auto session = make(false);
    auto gain = session->param("gain");
    gain.storeValue(uint32_t{3});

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
    for (const auto& c : {Case{false, {"/gap/lg", "gain", "version"}},
                          Case{true, {"/gap/lg", "gain", "mode", "usb_sample_rate", "version"}}})
    {
        FakeKalvostarDevice unit;
        unit.store("version", std::string_view("1,1,11"));
        auto version = std::make_shared<RecordingVersion>();
        auto session = make(c.usbPresent, version);
        session->param("uwb_reset").set(std::string("on"));
        session->param("gain").setPendingWrite(true);

        EXPECT_EQ(session->readInitialState(unit), ReturnValue::Ok);
        EXPECT_EQ(unit.namesOf(Op::Read), c.reads) << "usbPresent " << c.usbPresent;
        EXPECT_EQ(unit.namesOf(Op::Write), (Names{"uwb_reset"})) << "readable messages are never written here";
        EXPECT_EQ(version->steps,
                  (Names{"waitUntilReady", "startNotifications", "startMonitoring", "readDeviceSettings"}));
        EXPECT_EQ(session->getMessage("gain").pendingWrite, 1) << "flag bytes are not touched";
        EXPECT_EQ(std::get<std::string>(session->param("version").get()).substr(0, 6), "1,1,11");
    }
}

TEST_F(Session, InitialReadStopsAtTheFirstFailure)
{
    auto version = std::make_shared<RecordingVersion>();
    version->readyResult = ReturnValue::FirmwareUpdateRequired;
    EXPECT_EQ(make(false, version)->readInitialState(device), ReturnValue::FirmwareUpdateRequired);
    EXPECT_TRUE(device.transcript().empty());
    EXPECT_EQ(version->steps, (Names{"waitUntilReady"}));

    version = std::make_shared<RecordingVersion>();
    device.failNext(Op::Read, "gain", ReturnValue::BlePeripheralError);
    EXPECT_EQ(make(false, version)->readInitialState(device), ReturnValue::BlePeripheralError);
    EXPECT_EQ(device.namesOf(Op::Read), (Names{"/gap/lg", "gain"}));
    EXPECT_EQ(version->steps, (Names{"waitUntilReady", "startNotifications"}));
}

TEST_F(Session, WithoutAVersionClassStepsFallBack)
{
    auto session = make(false);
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
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(session->param("/gap/lg").get(), ParamValue(std::string(8, '\0'))) << "session bytes untouched";

    EXPECT_THROW(session->getValue(device, "nope", text), std::runtime_error);
    EXPECT_THROW(session->getValue(device, "uwb_reset", text), std::bad_optional_access);
}

TEST_F(Session, FailedGetValueGivesWhatTheUnitWroteAndNeverTheSessionsBytes)
{
    auto session = make(false);
    session->param("/gap/lg").storeValue(std::string("OLDVALUE"));
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    ASSERT_EQ(session->param("/gap/lg").get(), ParamValue(std::string("OLDVALUE")));

    for (const auto* written : {"", "1", "10", "15"})
    {
        FailsAfterWriting unit(written);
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
            if (call.name != "/gap/lg")
                return;
            gain.set(uint32_t{5});
            gain.setPendingWrite(true);
            reset.set(std::string("go"));
        });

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
    ASSERT_EQ(session->tick(device), ReturnValue::Ok);
    EXPECT_EQ(device.transcriptLines(), (Names{"write uwb_reset 67 6f 00 00 00 00 00 00"}));

    EXPECT_THROW(session->setValue(device, "nope", "x"), std::runtime_error);
    EXPECT_THROW(session->setValue(device, "version", "x"), std::bad_optional_access);
    try
    {
        session->setValue(device, "gain", "1");
        ADD_FAILURE() << "a text does not pack into a \"u\" message";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Variant type mismatch. Expected unt32_t.");
    }
}
