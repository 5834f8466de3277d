/*
 * Checks what the USB detector tells its listener, and how its transports behave, as units on a
 * simulated bus come, go, upload firmware and restart. Two plain tests cover the mapping from
 * product ids to event codes and device types; the others run a detector whose listener records
 * each report as a text such as "found <address>". A unit plugged in before start() is reported by
 * init, so its transport can be looked up at once. A later change is reported by the hot-plug
 * thread and has to be waited for. Exact comparisons of the recorded list therefore need
 * listener.clear() after the set-up steps that report something themselves.
 */
#include "UsbTestBench.h"

#include "devices/usb/USBDetector.h"
#include "logger/CapturingLogger.h"
#include "sim-transports/SimTransport.h"

using namespace usbdevtest;
using norvik::kalvostar::HotplugEvent;
using norvik::kalvostar::KalvostarUSBDevice;
using norvik::kalvostar::ReturnValue;
using norvik::kalvostar::USBDetector;

namespace
{

// Owns one detector and its listener for each test; the detector is built but not initialised, so
// a test can choose what is on the bus first.
class UsbDetection : public UsbBenchTest
{
protected:
    void TearDown() override
    {
        // The detector goes while the listener and the bench it works on still exist.
        detector.reset();
        UsbBenchTest::TearDown();
    }

    // Init and hot-plug detection, as the device manager starts them.
    void start()
    {
        // A failed ASSERT here leaves only this helper, not the calling test, which goes on to its
        // own checks.
        ASSERT_EQ(detector->init(), ReturnValue::Ok);
        ASSERT_EQ(detector->scanStart(), ReturnValue::Ok);
        ASSERT_TRUE(detector->isScanning());
    }

    // The product id and the kind are independent arguments, so a transmitter needs both; the
    // defaults give headphones.
    std::shared_ptr<sim::SimulatedUnit> plug(const std::string& serial, uint16_t product = 0x000E,
                                             sim::DeviceKind kind = sim::DeviceKind::Headphones)
    {
        return bus().plug(unitConfig(serial, product, kind));
    }

    // Waits for the report and returns its transport.
    std::shared_ptr<KalvostarUSBDevice> awaitReport(const std::string& event)
    {
        // EXPECT rather than ASSERT, because the function returns a value. After the time-out the
        // lookup gives null, so callers check the result before they use it.
        EXPECT_TRUE(listener.waitFor(event)) << event;
        return listener.transportOf(event);
    }

    // Declared before the detector, which is given its address: members are built in this order
    // and destroyed in reverse.
    DetectorRecorder listener;
    std::unique_ptr<USBDetector> detector = std::make_unique<USBDetector>(&listener);
};

} // namespace

TEST(UsbHotplugEvents, CodeIsTheGroupBasePlusOneForAnArrival)
{
    const auto vendor = NVK::settings::makerVendorId();
    struct Row
    {
        uint16_t product;
        bool arrived;
        int code; // -1: ignored
    };
    // An arrival of 0x0010 gives 5 and a removal of 0x002F gives 4, so both belong to the group
    // with base 4. The last three products belong to no group and must give no event in either
    // direction.
    const Row rows[] = {
        {0x0010, true, 5},  {0x002F, false, 4},  {0x002D, false, 2}, {0x000E, true, 3},
        {0x000F, true, 3},  {0x000C, true, 1},   {0x000D, false, 0}, {0x002E, true, 1},
        {0x0011, true, -1}, {0x0000, false, -1}, {0xFFFF, true, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.product);
        const auto event = HotplugEvent::fromHotplug(nullptr, {vendor, row.product, "SN"}, row.arrived);
        if (row.code < 0)
        {
            EXPECT_FALSE(event.has_value());
            continue;
        }
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->code, row.code);
        EXPECT_EQ(event->isRemoval(), !row.arrived);
        EXPECT_EQ(event->id, (NVK::NorvikDeviceID{vendor, row.product, "SN"}));
    }
}

TEST(UsbHotplugEvents, DeviceTypeFollowsTheProductGroup)
{
    const auto vendor = NVK::settings::makerVendorId();
    // Type 3 stands for a product outside the three groups, here 0x0042.
    const std::pair<uint16_t, int> rows[] = {{0x000E, 0}, {0x002D, 0}, {0x000C, 1}, {0x000D, 1},
                                             {0x002E, 1}, {0x0010, 2}, {0x002F, 2}, {0x0042, 3}};
    for (const auto& [product, type] : rows)
        EXPECT_EQ(USBDetector::deviceTypeOf({vendor, product, ""}), type) << product;
    // The vendor counts as well: 0x000E gives 0 above, but 3 under a foreign vendor id.
    EXPECT_EQ(USBDetector::deviceTypeOf({0x1234, 0x000E, ""}), 3);
}

TEST_F(UsbDetection, InitReportsTheUnitsPresentAndNothingWithoutThem)
{
    // An empty bus is no error, and not even "hotplug" is reported.
    EXPECT_EQ(detector->init(), ReturnValue::Ok);
    EXPECT_EQ(detector->getPresentCount(), 0);
    EXPECT_TRUE(listener.snapshot().empty());

    const auto headphones = plug("HP1", 0x002D);
    const auto transmitter = plug("TX1", 0x0010, sim::DeviceKind::Transmitter);
    EXPECT_EQ(detector->init(), ReturnValue::Ok);
    EXPECT_EQ(detector->getPresentCount(), 2);
    // No waiting is needed, since init has made its reports by the time it returns.
    const auto hp = listener.transportOf("found " + addressOf(*headphones));
    const auto tx = listener.transportOf("found " + addressOf(*transmitter));
    ASSERT_TRUE(hp && tx);
    EXPECT_EQ(hp->deviceType, 0);
    EXPECT_EQ(tx->deviceType, 2);
    EXPECT_EQ(listener.snapshot().front(), "hotplug");

    // Forgotten without reports; the next init reports them as new.
    detector->clearDevices();
    listener.clear();
    EXPECT_EQ(detector->init(), ReturnValue::Ok);
    // The test still holds the old transport in hp, so a different pointer proves that a new
    // object was made.
    EXPECT_NE(listener.transportOf("found " + addressOf(*headphones)), hp);
    // One "hotplug" and a "found" for each of the two units.
    EXPECT_EQ(listener.snapshot().size(), 3u);
}

TEST_F(UsbDetection, ATransmitterPluggedInIsFound)
{
    start();
    const auto unit = plug("TX0042", 0x0010, sim::DeviceKind::Transmitter);
    const auto transport = awaitReport("found " + addressOf(*unit));
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->deviceType, kv::IKalvostarDevice::NVTX);
    EXPECT_EQ(transport->getName(), "NV TX");
    // The exact list also rules out a duplicate "found" for a single arrival.
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"hotplug", "found " + addressOf(*unit)}));
    EXPECT_EQ(transport->connect(), ReturnValue::Ok);
    std::string serial;
    EXPECT_EQ(transport->getValue("serial_no", serial), ReturnValue::Ok);
    EXPECT_EQ(serial, "TX0042");
}

TEST_F(UsbDetection, AHeadphonesUnitUnpluggedIsLostWithItsWorkerStopped)
{
    const auto unit = plug("HP0007", 0x002D);
    start();
    const auto transport = listener.transportOf("found " + addressOf(*unit));
    ASSERT_TRUE(transport);
    PauseCounter pauses;
    // Attached before connect, so that the worker's pauses are counted from its start.
    pauses.attachTo(*transport->getNorvikDevice());
    ASSERT_EQ(transport->connect(), ReturnValue::Ok);
    // Shows that the worker really runs; otherwise the unchanged count at the end would prove
    // nothing.
    ASSERT_TRUE(pauses.waitForMore());

    // No count can be -1, so the last comparison fails if the hook never ran.
    std::atomic<int> pausesWhenLost{-1};
    // The recorder calls this hook before it records "lost", so the count is already stored when
    // awaitReport sees the event.
    listener.onLost = [&](const auto&) { pausesWhenLost = pauses.pauses.load(); };
    listener.clear();
    bus().unplug(unit);
    EXPECT_EQ(awaitReport("lost " + addressOf(*unit)), transport);
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"hotplug", "lost " + addressOf(*unit)}));
    // The worker had ended before the listener heard of the loss.
    EXPECT_TRUE(pauses.staysStill());
    // Equal counts mean that no pause fell between the loss report and now.
    EXPECT_EQ(pauses.pauses.load(), pausesWhenLost.load());
}

TEST_F(UsbDetection, OfTwoUnitsOneUnpluggedTheOtherGetsItsNewDeviceObject)
{
    const auto leaving = plug("HP1", 0x000E);
    const auto staying = plug("TX1", 0x002F, sim::DeviceKind::Transmitter);
    start();
    const auto stayingTransport = listener.transportOf("found " + addressOf(*staying));
    ASSERT_TRUE(stayingTransport);
    NotificationRecorder notifications;
    stayingTransport->setNotificationsListenerInternal(&notifications);
    ASSERT_EQ(stayingTransport->connect(), ReturnValue::Ok);
    const auto objectBefore = stayingTransport->getNorvikDevice();

    // connect has itself reported "updated"; without this the count of four below would be reached
    // too early.
    listener.clear();
    bus().unplug(leaving);
    // Updated twice: by the reconnect on the new object, and by the re-synchronisation.
    ASSERT_TRUE(listener.waitForCount(4));
    const auto events = listener.snapshot();
    EXPECT_EQ(events, (std::vector<std::string>{"hotplug", "lost " + addressOf(*leaving),
                                                "updated " + addressOf(*staying), "updated " + addressOf(*staying)}));
    // The transport keeps its identity for the listener while the device object beneath it is
    // exchanged.
    EXPECT_EQ(listener.transportOf("updated " + addressOf(*staying)), stayingTransport);
    EXPECT_NE(stayingTransport->getNorvikDevice(), objectBefore);

    // Still connected, over the new object.
    EXPECT_TRUE(stayingTransport->isConnected());
    std::string serial;
    EXPECT_EQ(stayingTransport->getValue("serial_no", serial), ReturnValue::Ok);
    EXPECT_EQ(serial, "TX1");
    // The new worker drops what was queued before it started: offered until one comes through.
    EXPECT_TRUE(eventually(
        [&]
        {
            // Sent again on each poll until one arrives, so several may be received; the check
            // asks only for the first.
            if (notifications.received().empty())
                staying->notifyKeyValue("gain", "3");
            return !notifications.received().empty();
        }));
    // The recorder is declared after the transport and so destroyed before it; the connection has
    // to end while the recorder still exists.
    stayingTransport->disconnect();
}

TEST_F(UsbDetection, UnitsWithoutABleAddressAreNeverReported)
{
    auto config = unitConfig("DFU1", 0x000E);
    config.startInDfuMode = true;
    bus().plug(config);
    start();
    // The unit counts as present although no "found" is reported for it.
    EXPECT_EQ(detector->getPresentCount(), 1);
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"hotplug"}));
}

TEST_F(UsbDetection, ForgetDeviceReportsTheUnitLostAndLeavesItOpen)
{
    const auto unit = plug("HP1");
    start();
    const auto transport = listener.transportOf("found " + addressOf(*unit));
    ASSERT_TRUE(transport);

    ASSERT_EQ(transport->connect(), ReturnValue::Ok);

    // Not one of its transports: nothing.
    listener.clear();
    // Neither a transport of another kind nor an empty weak pointer may produce a report.
    detector->forgetDevice(kv::testing::SimTransport::ble(std::make_shared<sim::SimulatedUnit>(unitConfig("X"))));
    detector->forgetDevice(std::weak_ptr<kv::IKalvostarDevice>());
    EXPECT_TRUE(listener.snapshot().empty());

    detector->forgetDevice(transport);
    // Forgetting reports on the calling thread, and without the "hotplug" that precedes a loss by
    // unplugging.
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"lost " + addressOf(*unit)}));
    // The device object still answers, so whoever holds the transport can go on using it.
    EXPECT_TRUE(transport->getNorvikDevice()->getDeviceInfo().has_value());
    detector->forgetDevice(transport); // gone already
    EXPECT_EQ(listener.snapshot().size(), 1u);
    transport->disconnect();
}

TEST_F(UsbDetection, ConnectReportsTheTransportWhileTheDetectorHoldsIt)
{
    const auto unit = plug("HP1");
    start();
    const auto transport = listener.transportOf("found " + addressOf(*unit));
    ASSERT_TRUE(transport);
    listener.clear();
    ASSERT_EQ(transport->connect(), ReturnValue::Ok);
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"updated " + addressOf(*unit)}));
    EXPECT_EQ(listener.transportOf("updated " + addressOf(*unit)), transport);

    // One the detector does not hold connects without a report.
    detector->scanStop();
    const auto unseen = plug("HP2");
    listener.clear();
    // Given the same detector as its owner, so only the missing registration sets it apart from
    // the first transport.
    const auto stranger = std::make_shared<KalvostarUSBDevice>(openDevice(*unseen), detector.get());
    EXPECT_EQ(stranger->connect(), ReturnValue::Ok);
    EXPECT_TRUE(listener.snapshot().empty());
    stranger->disconnect();
    transport->disconnect();

    // Nor does one whose detector is gone.
    detector.reset();
    // The transport was disconnected above, so this is a real new connect, made after its detector
    // was destroyed.
    EXPECT_EQ(transport->connect(), ReturnValue::Ok);
    transport->disconnect();
}

TEST_F(UsbDetection, ScanningFollowsStartAndStop)
{
    EXPECT_FALSE(detector->isScanning());
    // Scanning needs no init beforehand, and the start after deinit below needs none either.
    EXPECT_EQ(detector->scanStart(), ReturnValue::Ok);
    EXPECT_TRUE(detector->isScanning());
    EXPECT_EQ(detector->scanStart(), ReturnValue::Ok); // a second start replaces the thread
    EXPECT_TRUE(detector->isScanning());
    detector->deinit();
    EXPECT_FALSE(detector->isScanning());
    EXPECT_EQ(detector->scanStart(), ReturnValue::Ok);
    EXPECT_TRUE(detector->isScanning());
    EXPECT_EQ(detector->scanStop(), ReturnValue::Ok);
    EXPECT_FALSE(detector->isScanning());
}

TEST_F(UsbDetection, UnitsPluggedDuringAnotherUnitsTransferAreTakenUpWhenItEnds)
{
    const auto uploading = plug("HP1", 0x000E);
    const auto leaving = plug("HP2", 0x002D);
    start();
    const auto transport = listener.transportOf("found " + addressOf(*uploading));
    ASSERT_TRUE(transport);

    // While this is set, both a removal and an arrival have to be held back, "hotplug" included.
    transport->setTransferActive(true);
    listener.clear();
    bus().unplug(leaving);
    const auto arriving = plug("TX1", 0x0010, sim::DeviceKind::Transmitter);
    // An absence cannot be waited for, so the hot-plug thread gets 200 ms in which a wrong report
    // would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(listener.snapshot().empty());

    // Nothing changes on the bus after this, so the end of the transfer alone has to bring out
    // both reports.
    transport->setTransferActive(false);
    EXPECT_TRUE(listener.waitFor("lost " + addressOf(*leaving)));
    EXPECT_TRUE(listener.waitFor("found " + addressOf(*arriving)));
}

namespace
{
// A headphones firmware container: its product section names the API version and release.
std::string headphonesFirmware(const uint8_t (&api)[3], const uint8_t (&release)[2])
{
    // Builds one section: a 64-byte header, zero except for the fields set below, followed by
    // dataSize filler bytes.
    const auto section =
        [](uint8_t kind, const std::string& product, const uint8_t(&a)[3], const uint8_t(&r)[2], size_t dataSize)
    {
        std::string s(64 + dataSize, '\x5A');
        std::fill(s.begin(), s.begin() + 64, '\0');
        const uint32_t magic = 0x123aa321;
        for (size_t i = 0; i < 4; ++i)
        {
            // Both numbers are stored lowest byte first: a dataSize of 700 (0x2BC) becomes BC 02
            // 00 00 at offset 56.
            s[i] = static_cast<char>(magic >> (8 * i));
            s[56 + i] = static_cast<char>(dataSize >> (8 * i));
        }
        s[9] = static_cast<char>(kind);
        std::copy(a, a + 3, s.begin() + 12);
        std::copy(r, r + 2, s.begin() + 15);
        std::copy_n("PRID", 4, s.begin() + 18);
        std::copy(product.begin(), product.end(), s.begin() + 22);
        return s;
    };
    const uint8_t none[3] = {0, 0, 0};
    const uint8_t noRelease[2] = {0, 0};
    // The API version travels in the first section and the release in the last. The sizes are 80,
    // 764 and 64 bytes, 908 in all, so the upload takes several chunks.
    return section(0, "k40", api, noRelease, 16) + section(7, "", none, noRelease, 700) +
           section(1, "k40", none, release, 0);
}

// The upload records as the transport sends them: a start record, then 3-byte-indexed chunks.
void sendUpload(sim::SimulatedUnit& unit, const std::string& name, const std::string& image)
{
    // The start record has three bytes for the size, highest first, so an image must stay below 16
    // MiB; 908 bytes become 00 03 8C.
    const auto size = static_cast<uint32_t>(image.size());
    const std::string start{
        '\x11', static_cast<char>(size >> 16), static_cast<char>(size >> 8), static_cast<char>(size), '\x00', '\x01'};
    ASSERT_EQ(unit.answerSet("upload", start + name), 0u);
    constexpr size_t chunk = 200;
    // The index counts chunks, not bytes: 908 bytes go out as indexes 0 to 4.
    for (size_t at = 0, index = 0; at < image.size(); at += chunk, ++index)
    {
        std::string record{'\x22', static_cast<char>(index >> 16), static_cast<char>(index >> 8),
                           static_cast<char>(index)};
        // substr stops at the end of the image, so the last record is shorter, here 108 bytes.
        record += image.substr(at, chunk);
        ASSERT_EQ(unit.answerSet("upload", record), 0u);
    }
}
} // namespace

// Nothing else on the bus sets off an enumeration: the unit's own leaving and
// return must be enough to find it again.
TEST_F(UsbDetection, AUnitAloneOnTheBusIsFoundAgainWithItsNewFirmwareAfterItsRestart)
{
    auto config = unitConfig("HP-ALONE", 0x000E);
    // Older than the bench's default of 1.1.11, which is also what the upload installs; with the
    // default, the API part of the version would not change.
    config.firmwareApi = {1, 1, 6};
    const auto unit = bus().plug(config);
    start();
    const auto before = listener.transportOf("found " + addressOf(*unit));
    ASSERT_TRUE(before);
    // Its worker fetches the notifications after which the unit restarts.
    ASSERT_EQ(before->connect(), ReturnValue::Ok);
    // Removes the first "found", which has the same text as the one awaited after the restart.
    listener.clear();

    const uint8_t api[3] = {1, 1, 11};
    const uint8_t release[2] = {2, 4};
    sendUpload(*unit, "firmware_unified.bin", headphonesFirmware(api, release));
    // Also catches a failed upload, whose ASSERT ends only the helper.
    ASSERT_EQ(unit->firmwareInstalls(), 1);

    const auto address = addressOf(*unit);
    ASSERT_TRUE(listener.waitFor("lost " + address));
    const auto after = awaitReport("found " + address);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    ASSERT_EQ(after->connect(), ReturnValue::Ok);
    std::string version;
    EXPECT_EQ(after->getValue("version", version), ReturnValue::Ok);
    // Both halves of the image show up here: 1.1.11 from its API bytes and v2.4 from its release
    // bytes.
    EXPECT_EQ(version, R"(["NVH","1","1","11","v2.4","1.1.11"])");
    EXPECT_EQ(version, unit->versionText());
    after->disconnect();
}

TEST_F(UsbDetection, AListenerThatThrowsDoesNotEndTheHotplugThread)
{
    norvik::testing::CapturingLogger log;
    start();
    // Works once: the recorder clears the flag as it throws, after recording the event, so the
    // wait for the first unit still succeeds.
    listener.throwOnFound = true;
    const auto first = plug("HP1");
    ASSERT_TRUE(listener.waitFor("found " + addressOf(*first)));
    const auto second = plug("HP2");
    // Only a hot-plug thread that outlived the exception can report this unit.
    EXPECT_TRUE(listener.waitFor("found " + addressOf(*second)));
    // Stopped before log.lines is read, so that the thread does not add to it meanwhile.
    detector->scanStop();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.front().find("listener failed"), std::string::npos);
}
