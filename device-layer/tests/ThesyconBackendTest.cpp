/*
 * Tests the Thesycon back end against a simulated driver and bus, on which units are plugged in,
 * named driver calls are made to fail and open handles are counted. A typical test plugs a unit,
 * opens it by identity through a back end, and then checks both the answer and the state left on
 * the bus. Back ends share one handle for the same unit, so a close or an enumeration by one of
 * them makes the handle of another stale, and several tests fix how that is reported. Firmware
 * downloads run on a fake clock, so their waits take no real time.
 */
#include "SimulatedDriverFixture.h"

#include "nvk/DriverApiHolder.h"
#include "nvk/Exceptions.h"

using namespace nvktest;
using NVK::NorvikDeviceThesyconWinBackend;
namespace sim = norvik::sim;

namespace
{

const NVK::SupportedDeviceIdList supported{{0xFFF0, 0x000E}, {0xFFF0, 0x000C}};
// The text for a handle that something else closed. It is kept apart from "Not opened", which a
// back end gives once it holds no handle.
constexpr const char* staleHandle =
    "THESYCON: Device handle was closed by an enumeration or another user, open the device again";

class ThesyconBackend : public SimulatedDriverTest
{
};

} // namespace

TEST_F(ThesyconBackend, EnumerateKeepsDriverOrderAndSupportedUnitsOnly)
{
    bus().plug(unitConfig(0x000C, "CCC"));
    auto foreign = unitConfig(0x000E, "FOREIGN");
    // The product id is a supported one and only the vendor differs, so this unit is left out only
    // if both are compared.
    foreign.vendorId = 0x1111;
    bus().plug(foreign);
    bus().plug(unitConfig(0x000E, "EEE"));

    VersionedBackend backend(handler);
    const auto ids = backend.enumerate(supported);
    ASSERT_EQ(ids.size(), 2u);
    // The supported list names 0x000E first, yet 0x000C leads here because it was plugged first:
    // the order is the driver's, not the list's.
    EXPECT_EQ(ids[0], (NVK::NorvikDeviceID{0xFFF0, 0x000C, "CCC"}));
    EXPECT_EQ(ids[1], (NVK::NorvikDeviceID{0xFFF0, 0x000E, "EEE"}));
    // Enumerating must not leave handles behind.
    EXPECT_EQ(bus().openHandleCount(), 0u);
}

TEST_F(ThesyconBackend, OpensByIdentity)
{
    bus().plug(unitConfig(0x000E, "AAA1"));
    auto wanted = bus().plug(unitConfig(0x000E, "BBB2"));

    VersionedBackend backend(handler);
    // Asked for in lower case while the unit reports BBB2, so serial numbers match without regard
    // to case. AAA1 has the same product id and must be passed over.
    EXPECT_TRUE(backend.open({0xFFF0, 0x000E, "bbb2"}));
    const auto info = backend.readDeviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->serialNumber, "BBB2");
    // Units that did not match were closed again.
    EXPECT_EQ(bus().openHandleCount(), 1u);

    expectErrorText([&] { backend.open({0xFFF0, 0x000E, "CCC3"}); }, "THESYCON: Failed to open the device.");
    // The failed open has also given up the unit opened before; the back end does not fall back to
    // BBB2.
    expectErrorText([&] { backend.isInDfuMode(); }, "THESYCON: Not opened");
}

TEST_F(ThesyconBackend, FindsTheDfuInterfaceAtOpen)
{
    struct Case
    {
        const char* what;
        bool hasDfuInterface;
        bool startInDfu;
        // An app without a DFU interface still yields a number, 4 here, and no error, so the
        // number alone does not tell whether the unit has such an interface.
        uint8_t expectedInterface;
        bool expectedDfuMode;
    };
    for (const auto& c : std::vector<Case>{{"app with dfu interface", true, false, 3, false},
                                           {"app without dfu interface", false, false, 4, false},
                                           {"loader", true, true, 0, true}})
    {
        SCOPED_TRACE(c.what);
        // All cases plug a unit with the same serial number, so each starts from a reset bus.
        bus().reset();
        auto config = unitConfig(0x000E, "D1");
        config.hasDfuInterface = c.hasDfuInterface;
        config.startInDfuMode = c.startInDfu;
        auto unit = bus().plug(config);
        VersionedBackend backend(handler);
        backend.open(idOf(*unit));
        EXPECT_EQ(backend.getDfuInterfaceNumber(), c.expectedInterface);
        EXPECT_EQ(backend.isInDfuMode(), c.expectedDfuMode);
        EXPECT_EQ(backend.readDeviceInfo()->inDfuMode, c.expectedDfuMode);
    }
}

TEST_F(ThesyconBackend, ConfigDescriptorFaults)
{
    auto unit = bus().plug(unitConfig(0x000E, "D1"));
    {
        bus().setCallStatus("GetUsbConfigDescriptor", sim::status::injectedFailure);
        VersionedBackend backend(handler);
        expectErrorText([&] { backend.open(idOf(*unit)); }, "THESYCON: Failed reading config descriptors.");
        // Put back to ok, so that the next block fails only through its own fault.
        bus().setCallStatus("GetUsbConfigDescriptor", sim::status::ok);
    }
    {
        // One byte cannot hold even the start of a USB descriptor, which is a length byte followed
        // by a type byte.
        bus().setReportedDescriptorLength(1);
        VersionedBackend backend(handler);
        expectErrorText([&] { backend.open(idOf(*unit)); }, "THESYCON: Failed reading config descriptors.");
    }
    {
        // A length beyond the buffer is cut to it; the walk stays inside.
        bus().setReportedDescriptorLength(100000);
        VersionedBackend backend(handler);
        EXPECT_TRUE(backend.open(idOf(*unit)));
        // The same number as for an app with a DFU interface in the test above, so cutting the
        // length has lost nothing.
        EXPECT_EQ(backend.getDfuInterfaceNumber(), 3);
    }
}

TEST_F(ThesyconBackend, DecodesReleaseNumberAndTexts)
{
    struct Case
    {
        // Binary-coded decimal: the high byte is the major number and the two low digits are minor
        // and patch. 0x1234 gives 12.3.4, and 0x0099 gives 0.9.9.
        uint16_t bcd;
        NVK::VersionNumber version;
    };
    for (const auto& c : std::vector<Case>{{0x0123, {1, 2, 3}}, {0x1234, {12, 3, 4}}, {0x0099, {0, 9, 9}}})
    {
        bus().reset();
        auto config = unitConfig(0x000C, "s3r1al");
        config.releaseBcd = c.bcd;
        // \u00E4 is one UTF-16 unit, U+1F3A7 two.
        config.manufacturer = "K\xC3\xA4lvo\xF0\x9F\x8E\xA7star";
        config.productName = std::string(200, 'P');
        auto unit = bus().plug(config);
        VersionedBackend backend(handler);
        backend.open(idOf(*unit));
        const auto info = backend.readDeviceInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->releaseVersion, c.version) << std::hex << c.bcd;
        EXPECT_EQ(info->vendorId, 0xFFF0);
        EXPECT_EQ(info->productId, 0x000C);
        EXPECT_EQ(info->serialNumber, "s3r1al");
        // One question mark stands for each replaced UTF-16 unit, not for each character, so the
        // second replaced character leaves two.
        EXPECT_EQ(info->manufacturer, "K?lvo??star");
        EXPECT_EQ(info->product, std::string(127, 'P')); // the driver's text ends at 128 units
        // The USB release number goes into releaseVersion alone; the firmware version and the
        // message API version stay at zero in this back end.
        EXPECT_EQ(info->firmwareVersion, (NVK::VersionNumber{0, 0, 0}));
        EXPECT_EQ(info->messageApiVersion, 0u);
    }
}

TEST_F(ThesyconBackend, SharedHandleClosedElsewhereFailsClearly)
{
    auto unit = bus().plug(unitConfig(0x000E, "S1"));
    VersionedBackend first(handler), second(handler);
    first.open(idOf(*unit));
    second.open(idOf(*unit));
    EXPECT_EQ(bus().openHandleCount(), 1u); // one shared handle

    // The shared handle is not counted by user: the first close ends it for both back ends.
    first.close();
    EXPECT_EQ(bus().openHandleCount(), 0u);
    uint32_t rate = 0;
    expectErrorText([&] { second.getSampleRate(rate); }, staleHandle);
    // From then on it counts as not opened.
    expectErrorText([&] { second.isInDfuMode(); }, "THESYCON: Not opened");
    // Closing with nothing open is not an error, so a caller can close after a stale handle
    // without checking first.
    EXPECT_TRUE(second.close());
}

TEST_F(ThesyconBackend, EnumerationClosesEveryHandleEvenWhenItFails)
{
    auto unit = bus().plug(unitConfig(0x000E, "S1"));
    VersionedBackend opened(handler), enumerating(handler);
    opened.open(idOf(*unit));
    bus().setCallStatus("EnumerateDevices", sim::status::injectedFailure);
    expectErrorText([&] { enumerating.enumerate(supported); }, "THESYCON: Enumeration failed.");
    // Handles are gone although the driver refused the enumeration, so a failed enumeration still
    // costs other back ends their open devices.
    EXPECT_EQ(bus().openHandleCount(), 0u);
    expectErrorText([&] { opened.rebootToMode(true); }, staleHandle);
    // The stale handle is noticed before anything is sent, so no request reached the unit.
    EXPECT_FALSE(bus().lastVendorRequest());
}

TEST_F(ThesyconBackend, HandleLeftByAFailedOpenIsVoidAfterAnEnumeration)
{
    auto unit = bus().plug(unitConfig(0x000E, "S1"));
    VersionedBackend failed(handler), enumerating(handler);
    bus().setCallStatus("GetUsbConfigDescriptor", sim::status::injectedFailure);
    expectErrorText([&] { failed.open(idOf(*unit)); }, "THESYCON: Failed reading config descriptors.");
    bus().setCallStatus("GetUsbConfigDescriptor", sim::status::ok);

    // The failed open keeps its handle, unregistered; an enumeration voids it.
    uint32_t rate = 0;
    // The open threw, yet the handle works and the call gives its normal success code.
    EXPECT_EQ(failed.getSampleRate(rate), 4);
    enumerating.enumerate(supported);
    expectErrorText([&] { failed.getSampleRate(rate); }, staleHandle);
    // Closing the voided handle still reports success.
    EXPECT_TRUE(failed.close());
}

TEST_F(ThesyconBackend, SampleRate)
{
    auto unit = bus().plug(unitConfig(0x000E, "S1"));
    VersionedBackend backend(handler);
    backend.open(idOf(*unit));
    // Sample rate calls return 4 on success and -1 on failure, unlike the buffer size calls, which
    // use 1 and 0.
    EXPECT_EQ(backend.setSampleRate(96000), 4);
    EXPECT_EQ(unit->sampleRate(), 96000u);
    uint32_t rate = 0;
    EXPECT_EQ(backend.getSampleRate(rate), 4);
    EXPECT_EQ(rate, 96000u);
    // A rate that is refused comes back as a code and not as an exception.
    EXPECT_EQ(backend.setSampleRate(12345), -1);
    bus().setCallStatus("GetCurrentSampleRate", sim::status::injectedFailure);
    EXPECT_EQ(backend.getSampleRate(rate), -1);
}

TEST_F(ThesyconBackend, BufferSizeThroughTheAsioRecord)
{
    // No unit is plugged and the back end is never opened: the buffer size belongs to the driver's
    // ASIO record and needs no device handle.
    VersionedBackend backend(handler);
    uint32_t size = 99;
    EXPECT_EQ(backend.getBufferSize(size), 1);
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(backend.setBufferSize(128), 1);
    EXPECT_EQ(bus().asioBufferSize(), 128u);
    EXPECT_EQ(backend.getBufferSize(size), 1);
    EXPECT_EQ(size, 128u);

    bus().setCallStatus("SetASIOBufferPreferredSize", sim::status::injectedFailure);
    EXPECT_EQ(backend.setBufferSize(64), 0);
    bus().setCallStatus("GetASIOInstanceInfo", sim::status::injectedFailure);
    EXPECT_EQ(backend.getBufferSize(size), 0);
    // A failed read sets the size to 0; it does not leave the 128 from the call before.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(backend.setBufferSize(64), 0);
}

TEST_F(ThesyconBackend, RebootIntoDfuAndBack)
{
    auto unit = bus().plug(unitConfig(0x000E, "R1"));
    VersionedBackend backend(handler);
    backend.open(idOf(*unit));

    // False means there was nothing to do, and no request is sent; a request that fails throws
    // instead, as at the end of this test.
    EXPECT_FALSE(backend.rebootToMode(false)); // already in APP mode
    EXPECT_FALSE(bus().lastVendorRequest());

    EXPECT_TRUE(backend.rebootToMode(true));
    auto request = bus().lastVendorRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->request, 0xF2u);
    EXPECT_EQ(request->recipient, 1u);
    EXPECT_EQ(request->requestType, 1u);
    // Equal to the DFU interface number of the running mode: 3 in the app here, and 0 in the
    // loader for the way back.
    EXPECT_EQ(request->value, 3u);
    EXPECT_EQ(request->timeoutMs, 500u);
    EXPECT_TRUE(unit->inDfuMode());
    // A successful reboot leaves the back end without a handle, so it must be opened again before
    // the next call.
    expectErrorText([&] { backend.isInDfuMode(); }, "THESYCON: Not opened");

    backend.open(idOf(*unit));
    EXPECT_TRUE(backend.isInDfuMode());
    EXPECT_FALSE(backend.rebootToMode(true));
    EXPECT_TRUE(backend.rebootToMode(false));
    EXPECT_EQ(bus().lastVendorRequest()->request, 0xF3u);
    EXPECT_EQ(bus().lastVendorRequest()->value, 0u);
    EXPECT_FALSE(unit->inDfuMode());

    backend.open(idOf(*unit));
    bus().setCallStatus("ClassVendorRequestOut", sim::status::injectedFailure);
    expectErrorText([&] { backend.rebootToMode(true); }, "THESYCON: Sending reset into dfu failed.");
}

namespace
{

struct DownloadCase
{
    const char* what;
    sim::DfuOutcome outcome;
    const char* error; // nullptr: succeeds
    // Value left in progress at the end: 100 on success, otherwise the point at which the download
    // stopped.
    int progress;
};

} // namespace

TEST_F(ThesyconBackend, DfuDownloadOutcomes)
{
    const std::vector<DownloadCase> cases{
        {"success", sim::DfuOutcome::Succeed, nullptr, 100},
        {"failure", sim::DfuOutcome::Fail, "THESYCON: FW download failed.", 75},
        {"stuck", sim::DfuOutcome::Stall, "THESYCON: FW download failed.", 50},
    };
    const std::vector<uint8_t> image(4000, 0xA5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        bus().reset();
        auto config = unitConfig(0x000E, "FW1");
        config.dfuOutcome = c.outcome;
        auto unit = bus().plug(config);

        FakeClock clock;
        VersionedBackend backend(handler);
        // Sleeps only move the fake clock and are recorded by it. On a real clock the stuck case
        // alone would take 30 seconds.
        backend.setTiming(clock.timing());
        backend.open(idOf(*unit));
        // Starts at a value no case expects, so the final check shows that the download wrote it.
        std::atomic<int> progress{-1};
        if (c.error)
            expectErrorText([&] { backend.downloadFirmware(idOf(*unit), supported, image, progress, true); }, c.error);
        else
        {
            EXPECT_TRUE(backend.downloadFirmware(idOf(*unit), supported, image, progress, true));
            EXPECT_EQ(unit->installedFirmware(), image);
            EXPECT_FALSE(unit->inDfuMode());
            // On success the polls are followed by one last wait of two seconds. That is why the
            // loop below leaves out the final sleep when no error is expected.
            EXPECT_EQ(clock.sleeps().back(), std::chrono::milliseconds(2000));
        }
        EXPECT_EQ(progress.load(), c.progress);
        EXPECT_EQ(unit->lastDfuFlags(), 0u);       // plain start
        EXPECT_EQ(bus().loadedImageSize(), 0u);    // unloaded after success and failure
        EXPECT_FALSE(bus().dfuProcedureRunning()); // and the procedure ended
        // Polls 200 ms apart; a stuck unit is given up after 30 s without change.
        for (size_t i = 0; i + (c.error ? 0 : 1) < clock.sleeps().size(); ++i)
            EXPECT_EQ(clock.sleeps()[i], std::chrono::milliseconds(200));
        if (c.outcome == sim::DfuOutcome::Stall)
        {
            // 30 s divided by 200 ms gives 150 sleeps.
            EXPECT_EQ(clock.sleeps().size(), 150u);
        }
    }
}

TEST_F(ThesyconBackend, DfuDownloadStartFailures)
{
    // The faults follow the steps of a download: finding the unit, loading the image, starting,
    // and reading the status. Each is cleared before the next, so every attempt gets one step
    // further than the one before.
    auto unit = bus().plug(unitConfig(0x000E, "FW1"));
    const std::vector<uint8_t> image(16, 1);
    FakeClock clock;
    // Never opened here: the download looks up the unit from the id it is given.
    VersionedBackend backend(handler);
    backend.setTiming(clock.timing());
    std::atomic<int> progress{0};

    expectErrorText(
        [&] {
            backend.downloadFirmware({0xFFF0, 0x000E, "NOPE"}, supported, image, progress, false);
        },
        "THESYCON: Failed to find the device.");

    bus().setCallStatus("LoadFirmwareImageFromBuffer", sim::status::injectedFailure);
    expectErrorText([&] { backend.downloadFirmware(idOf(*unit), supported, image, progress, false); },
                    "THESYCON: Failed to load the FW.");
    bus().setCallStatus("LoadFirmwareImageFromBuffer", sim::status::ok);

    bus().setCallStatus("StartDfuDownload", sim::status::injectedFailure);
    expectErrorText([&] { backend.downloadFirmware(idOf(*unit), supported, image, progress, false); },
                    "THESYCON: Failed to start FW download.");
    // Loading had succeeded before the start failed, so the image has to be unloaded on this path
    // too.
    EXPECT_EQ(bus().loadedImageSize(), 0u);
    bus().setCallStatus("StartDfuDownload", sim::status::ok);

    bus().setCallStatus("GetDfuStatus", sim::status::injectedFailure);
    expectErrorText([&] { backend.downloadFirmware(idOf(*unit), supported, image, progress, false); },
                    "THESYCON: FW download failed.");
    EXPECT_EQ(unit->lastDfuFlags(), 0x10u); // not a plain start
    EXPECT_EQ(bus().loadedImageSize(), 0u);
    // This time the start succeeded, so the failure path must end the running procedure as well as
    // unload the image.
    EXPECT_FALSE(bus().dfuProcedureRunning());
}

TEST_F(ThesyconBackend, MessageSlotsAreLeftToTheFamily)
{
    // The plain class and not VersionedBackend, whose override would answer with 0. A family's
    // back end has to supply this call itself.
    NVK::NorvikDeviceThesyconWinBackend backend(handler);
    uint32_t version = 0;
    EXPECT_THROW(backend.getMessageApiVersion(version), NVK::Exceptions::NotImplementedException);
}
