/*
 * Tests NorvikDevice on its own, over a fake back end that gives fixed answers and records what
 * reaches it. DeviceUnderTest joins the two: the device owns the back end, while the test keeps a
 * raw pointer to change its answers and a log to read afterwards. The tests go from opening, where
 * the mode and the message API version are settled, through the guarded calls and message checks
 * to firmware download and closing. Distinct return codes show that a call was passed on and its
 * result handed back unchanged.
 */
#include "nvk/NorvikDevice.h"
#include "SimulatedDriverTest.h"
#include "nvk/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace NVK;
using norvik::sim::expectErrorText;

namespace
{

// How the fake answers the version query made during open: with a number, or by throwing one of
// two exceptions that open treats differently.
enum class ApiVersionAnswer
{
    Value,
    BackendError,
    NotImplemented
};

// Record of what reached the back end. It is kept outside FakeBackend because the device destroys
// its back end, and the count of closes is still read after that.
struct BackendLog
{
    int opens = 0, closes = 0, reads = 0, writes = 0;
    bool downloadPlainStart = false;
    NorvikDeviceID downloadId;
    std::vector<uint8_t> downloadImage;
};

class FakeBackend : public INorvikDeviceBackend
{
public:
    explicit FakeBackend(BackendLog& l) : log(l) {}

    // Resetting this makes readDeviceInfo return nothing, which is how a test gets an open that
    // fails after the back end itself has opened.
    std::optional<NorvikDeviceInfo> info = NorvikDeviceInfo{};
    ApiVersionAnswer apiAnswer = ApiVersionAnswer::Value;
    uint32_t apiVersion = 3;
    // Replaceable, so that a test can report some progress and then throw. As it stands it reports
    // 100 and succeeds.
    std::function<bool(std::atomic<int>&)> download = [](std::atomic<int>& p)
    {
        p = 100;
        return true;
    };

    int getMessageApiVersion(uint32_t& v) override
    {
        if (apiAnswer == ApiVersionAnswer::BackendError)
            throw Exceptions::USBBackendException("THESYCON: no version");
        if (apiAnswer == ApiVersionAnswer::NotImplemented)
            throw Exceptions::NotImplementedException();
        v = apiVersion;
        return 0;
    }
    // The comma expression counts the call and then yields the code. Reads give 11 and writes 12,
    // so a test can tell which of the two was reached.
    int readMessage(IMessage&) override { return ++log.reads, 11; }
    int writeMessage(IMessage&) override { return ++log.writes, 12; }
    int setSampleRate(uint32_t) override { return 4; }
    // Answers 48000 whatever was set before, since setSampleRate stores nothing.
    int getSampleRate(uint32_t& r) override { return r = 48000, 4; }
    int setBufferSize(uint32_t) override { return 1; }
    int getBufferSize(uint32_t& s) override { return s = 256, 1; }
    // Opening the fake cannot fail, so an open that throws in these tests does so in a later step.
    bool open(const NorvikDeviceID&) override { return ++log.opens, true; }
    bool close() override { return ++log.closes, true; }
    std::vector<NorvikDeviceID> enumerate(const SupportedDeviceIdList&) override { return {}; }
    std::vector<NorvikDeviceID> listDevicePaths(const SupportedDeviceIdList&) override { return {}; }
    std::optional<NorvikDeviceInfo> readDeviceInfo() override { return info; }
    // Records the arguments before running the replaceable function, so they are kept even when
    // that function throws.
    bool downloadFirmware(const NorvikDeviceID& id, const SupportedDeviceIdList&, const std::vector<uint8_t>& image,
                          std::atomic<int>& progress, bool plainStart) override
    {
        log.downloadId = id;
        log.downloadImage = image;
        log.downloadPlainStart = plainStart;
        return download(progress);
    }
    // Tests info first, because reading through an empty optional is undefined behaviour.
    bool isInDfuMode() override { return info && info->inDfuMode; }
    bool rebootToMode(bool) override { return false; }

private:
    // Not owned: the log must outlive this object, which still counts a close while the device is
    // being destroyed.
    BackendLog& log;
};

// A four-byte message whose direction flags and version can be set freely, to drive the checks a
// device makes before it passes a message on.
class FakeMessage final : public NVK::IMessage
{
public:
    bool readable = true, writable = true;
    uint8_t apiVersion = 3;
    uint8_t bytes[4]{};
    uint8_t getAddress() override { return 0; }
    bool isReadable() override { return readable; }
    bool isWritable() override { return writable; }
    uint8_t getApiVersion() override { return apiVersion; }
    uint16_t getSize() override { return 4; }
    const uint8_t* data() const override { return bytes; }
    uint8_t* data() override { return bytes; }
    void serialize() override {}
    void deserialize() override {}
};

const NorvikDeviceID unitId{0xFFF0, 0x000E, "SN1"};
const SupportedDeviceIdList supported{{0xFFF0, 0x000E}};

struct DeviceUnderTest
{
    // Declared before device on purpose: members are destroyed in reverse order, so the log still
    // exists when the device closes its back end.
    BackendLog log;
    // Does not own; valid only as long as device lives.
    FakeBackend* backend = nullptr;
    std::unique_ptr<NorvikDevice> device;

    explicit DeviceUnderTest(bool dfu = false)
    {
        auto b = std::make_unique<FakeBackend>(log);
        b->info->inDfuMode = dfu;
        // Differs from the 3 that getMessageApiVersion gives, so a test can see from which of the
        // two sources the device took its version.
        b->info->messageApiVersion = 9;
        // Taken before the move below, which leaves b empty.
        backend = b.get();
        device = std::make_unique<NorvikDevice>(unitId, supported, std::move(b));
    }
};

} // namespace

TEST(NorvikDevice, OpenInAppAndDfuMode)
{
    DeviceUnderTest app;
    EXPECT_TRUE(app.device->open(false));
    EXPECT_FALSE(app.device->getDeviceInfo()->inDfuMode);
    // The 3 from the version query has replaced the 9 of the device info.
    EXPECT_EQ(app.device->getDeviceInfo()->messageApiVersion, 3u);

    DeviceUnderTest dfuAllowed(true);
    EXPECT_TRUE(dfuAllowed.device->open(true));
    EXPECT_TRUE(dfuAllowed.device->getDeviceInfo()->inDfuMode);

    DeviceUnderTest dfuRefused(true);
    // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
    // exception and checks its type.
    EXPECT_THROW(
        {
            try
            {
                dfuRefused.device->open(false);
            }
            catch (const Exceptions::USBBackendException& e)
            {
                EXPECT_STREQ(e.what(), "Device in DFU mode");
                throw;
            }
        },
        Exceptions::USBBackendException);
    // Left opened in DFU mode until close.
    EXPECT_TRUE(dfuRefused.device->getDeviceInfo()->inDfuMode);
    EXPECT_EQ(dfuRefused.log.closes, 0);
    dfuRefused.device->close();
    expectErrorText([&] { dfuRefused.device->getDeviceInfo(); }, "Device must be opened first.");
}

TEST(NorvikDevice, OpenWithoutDeviceInfoFails)
{
    DeviceUnderTest d;
    d.backend->info.reset();
    // The back end has opened by now but gives no info. The device must count as not opened
    // afterwards, or later calls would work on info that is not there.
    expectErrorText([&] { d.device->open(true); }, "Failed to read device info");
    expectErrorText([&] { d.device->getDeviceInfo(); }, "Device must be opened first.");
    expectErrorText([&] { d.device->isOlderThan(1, 0, 0); }, "Device must be opened first.");
}

// A back end error during the version query is tolerated: open succeeds and keeps the 9 from the
// device info. NotImplementedException is passed on to the caller instead.
TEST(NorvikDevice, MessageApiVersionErrorsAtOpen)
{
    DeviceUnderTest backendError;
    backendError.backend->apiAnswer = ApiVersionAnswer::BackendError;
    EXPECT_TRUE(backendError.device->open(false));
    EXPECT_EQ(backendError.device->getDeviceInfo()->messageApiVersion, 9u); // value from the device info

    DeviceUnderTest notImplemented;
    notImplemented.backend->apiAnswer = ApiVersionAnswer::NotImplemented;
    EXPECT_THROW(notImplemented.device->open(false), Exceptions::NotImplementedException);
}

TEST(NorvikDevice, AppModeGuard)
{
    // Each entry wraps one call, so the loop can try it on a device that was never opened and on
    // one opened in DFU mode. Both must give the same error.
    const std::vector<std::pair<const char*, std::function<void(NorvikDevice&)>>> guarded{
        {"requireAppMode", [](NorvikDevice& d) { d.requireAppMode(); }},
        {"setSampleRate", [](NorvikDevice& d) { d.setSampleRate(48000); }},
        {"getSampleRate",
         [](NorvikDevice& d)
         {
             uint32_t r;
             d.getSampleRate(r);
         }},
        {"setBufferSize", [](NorvikDevice& d) { d.setBufferSize(64); }},
        {"getBufferSize",
         [](NorvikDevice& d)
         {
             uint32_t s;
             d.getBufferSize(s);
         }},
        {"readMessage",
         [](NorvikDevice& d)
         {
             FakeMessage m;
             d.readMessage(m);
         }},
        {"writeMessage",
         [](NorvikDevice& d)
         {
             FakeMessage m;
             d.writeMessage(m);
         }},
    };
    for (const auto& entry : guarded)
    {
        // Named apart, not bound: the lambdas below capture op.
        const auto& op = entry.second;
        SCOPED_TRACE(entry.first);
        DeviceUnderTest notOpened;
        expectErrorText([&] { op(*notOpened.device); }, "Device must be opened in APP mode.");

        DeviceUnderTest dfu(true);
        dfu.device->open(true);
        expectErrorText([&] { op(*dfu.device); }, "Device must be opened in APP mode.");
        // The guard has to act before the back end is touched, so no message may have been
        // counted.
        EXPECT_EQ(dfu.log.reads + dfu.log.writes, 0);
    }

    DeviceUnderTest app;
    app.device->open(false);
    uint32_t rate = 0, size = 0;
    // In APP mode the same calls get through, and the codes 4 and 1 come back from the fake as
    // they are.
    EXPECT_EQ(app.device->setSampleRate(44100), 4);
    EXPECT_EQ(app.device->getSampleRate(rate), 4);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(app.device->getBufferSize(size), 1);
    EXPECT_EQ(size, 256u);
}

TEST(NorvikDevice, MessageChecksBeforeSending)
{
    struct Case
    {
        const char* what;
        // In the two cases that pass, the flag for the other direction is false, so only the flag
        // for the direction used counts.
        bool readable, writable;
        // Compared with the 3 the device learned at open. Both 4 and 2 are refused, so the
        // versions must be equal; an older message is no better than a newer one.
        uint8_t apiVersion;
        bool read;
        const char* error; // nullptr: passed to the back end
    };
    const std::vector<Case> cases{
        {"readable read", true, false, 3, true, nullptr},
        {"writable write", false, true, 3, false, nullptr},
        {"unreadable read", false, true, 3, true, "Message is not readable."},
        {"unwritable write", true, false, 3, false, "Message is not writable."},
        {"other API read", true, true, 4, true, "Message API version not supported by the device."},
        {"other API write", true, true, 2, false, "Message API version not supported by the device."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceUnderTest d;
        d.device->open(false);
        FakeMessage m;
        m.readable = c.readable;
        m.writable = c.writable;
        m.apiVersion = c.apiVersion;
        const auto exchange = [&] { return c.read ? d.device->readMessage(m) : d.device->writeMessage(m); };
        if (c.error)
        {
            EXPECT_THROW(
                {
                    try
                    {
                        exchange();
                    }
                    catch (const std::invalid_argument& e)
                    {
                        EXPECT_STREQ(e.what(), c.error);
                        throw;
                    }
                },
                std::invalid_argument);
            // A refused message must not have reached the back end.
            EXPECT_EQ(d.log.reads + d.log.writes, 0);
        }
        else
            EXPECT_EQ(exchange(), c.read ? 11 : 12);
    }
}

TEST(NorvikDevice, MatchesAndIsOlderThan)
{
    DeviceUnderTest d;
    // The serial number plays no part: another serial with the same vendor and product matches,
    // while the device's own serial with product 0x000F does not.
    EXPECT_TRUE(d.device->matches({0xFFF0, 0x000E, "other serial"}));
    EXPECT_FALSE(d.device->matches({0xFFF0, 0x000F, "SN1"}));

    // Matching goes by the supported list and not by the device's own id. Product 0x1234 matches
    // through the wildcard although the device is 0x000E, and with an empty list not even its own
    // id matches.
    NorvikDevice anyProductOfVendor(unitId, {{0xFFF0, NVK::anyProduct}}, std::make_unique<FakeBackend>(d.log));
    EXPECT_TRUE(anyProductOfVendor.matches({0xFFF0, 0x1234, ""}));
    NorvikDevice emptyList(unitId, {}, std::make_unique<FakeBackend>(d.log));
    EXPECT_FALSE(emptyList.matches(unitId));

    struct Case
    {
        VersionNumber device;
        // Expected answer of isOlderThan(1, 0, 0). The parts are weighed from major down: 0.10.0
        // is older although its minor number is larger, and the equal version 1.0.0 is not older.
        bool olderThan100;
    };
    for (const auto& c : std::vector<Case>{
             {{0, 9, 9}, true}, {{1, 0, 0}, false}, {{1, 0, 1}, false}, {{0, 10, 0}, true}, {{2, 0, 0}, false}})
    {
        DeviceUnderTest v;
        // Set before open, since that is when the device reads its info.
        v.backend->info->firmwareVersion = c.device;
        v.device->open(false);
        EXPECT_EQ(v.device->isOlderThan(1, 0, 0), c.olderThan100)
            << c.device.major << "." << c.device.minor << "." << c.device.patch;
    }
}

TEST(NorvikDevice, DownloadClosesFirstAndPassesTheImage)
{
    DeviceUnderTest d;
    d.device->open(false);
    const NorvikDeviceFWHolder firmware{{1, 2, 3}};
    EXPECT_EQ(d.device->downloadFirmware(firmware), 1);
    // The test calls no close itself, so this one was made by the download.
    EXPECT_EQ(d.log.closes, 1);
    EXPECT_TRUE(d.log.downloadPlainStart);
    EXPECT_EQ(d.log.downloadId, unitId);
    EXPECT_EQ(d.log.downloadImage, firmware.image);
    // The download does not open the device again; the caller has to do that before using it.
    expectErrorText([&] { d.device->getDeviceInfo(); }, "Device must be opened first.");

    // The return type has to be written out: the body only throws, so it would be deduced as void,
    // which does not fit a function returning bool. The device is already closed here, and the
    // error still reaches the caller.
    d.backend->download = [](std::atomic<int>&) -> bool
    { throw Exceptions::USBBackendException("THESYCON: FW download failed."); };
    expectErrorText([&] { d.device->downloadFirmware(firmware); }, "THESYCON: FW download failed.");
}

TEST(NorvikDevice, AsyncDownloadReportsProgressAndErrors)
{
    DeviceUnderTest d;
    d.device->open(false);
    const NorvikDeviceFWHolder firmware{{9, 9}};
    // Passed by reference and written while the download runs, so it must stay alive until the
    // future is done.
    std::atomic<int> progress{0};
    auto done = d.device->doAsyncFWDownload(firmware, progress);
    EXPECT_EQ(d.log.closes, 1); // closed at once, on the calling thread
    // Waits for the download to end, so the progress read next is the final value.
    EXPECT_EQ(done.get(), 1);
    EXPECT_EQ(progress.load(), 100);

    d.backend->download = [](std::atomic<int>& p) -> bool
    {
        p = 40;
        throw Exceptions::USBBackendException("THESYCON: FW download failed.");
    };
    auto failed = d.device->doAsyncFWDownload(firmware, progress);
    EXPECT_THROW(failed.get(), Exceptions::USBBackendException);
    // A failure leaves the last reported value, 40, in place; it is neither cleared nor set to
    // 100.
    EXPECT_EQ(progress.load(), 40);
}

TEST(NorvikDevice, DestructorClosesTheBackend)
{
    BackendLog log;
    {
        NorvikDevice d(unitId, supported, std::make_unique<FakeBackend>(log));
        d.open(false);
    }
    // Nothing above calls close, so the single close comes from the destructor, and it is made
    // once.
    EXPECT_EQ(log.closes, 1);
}
