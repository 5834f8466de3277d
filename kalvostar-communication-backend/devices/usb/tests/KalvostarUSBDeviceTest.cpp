/*
 * Exercises a KalvostarUSBDevice transport against a simulated USB unit: result codes, connecting,
 * locking, the notification worker, message traffic and chunked uploads. The fixture plugs in a
 * unit, opens a device object for it and wraps that object in a transport that runs on a manual
 * clock. A request passes from the transport through the device object and the simulated driver to
 * the unit; tests judge it by the return value, by what the unit received, or by what reached the
 * recorder. Tests of notifications connect first and wait for the worker to settle, since it drops
 * what arrives while it starts.
 */
#include "UsbTestBench.h"
#include "notifications/IgnoringNotificationsListener.h"

#include "clock/ManualClock.h"
#include "devices/UploadRecords.h"
#include "interfaces/KnownDeviceRecord.h"
#include "logger/CapturingLogger.h"
#include "nvk/Exceptions.h"

#include <cstring>

using namespace usbdevtest;
using norvik::kalvostar::KalvostarUSBDevice;
using norvik::kalvostar::ReturnValue;
using Operation = KalvostarUSBDevice::Operation;

namespace
{

// One message of a parameter table, as the session hands it to a device.
class TestMessage : public kv::IMessage
{
public:
    // The fill byte marks the buffer before a read, so a test can tell bytes the transport wrote
    // from bytes it left alone.
    TestMessage(std::string messageName, uint8_t messageKind, std::size_t size, uint8_t fill = 0)
        : bytes(size, fill), name(std::move(messageName)), kind(messageKind)
    {
    }

    uint8_t getKind() const override { return kind; }
    bool isReadable() const override { return true; }
    bool isWritable() const override { return true; }
    uint8_t getFlag3() const override { return 0; }
    // The size follows the vector, so a test that assigns `bytes` also changes the length the
    // transport sees.
    std::size_t getSize() const override { return bytes.size(); }
    const uint8_t* data() const override { return bytes.data(); }
    uint8_t* data() override { return bytes.data(); }
    // Nothing to convert: the tests put the raw bytes into the buffer themselves and compare them
    // there.
    void serialize() override {}
    void deserialize() override {}
    std::string_view getName() const override { return name; }

    std::vector<uint8_t> bytes;

private:
    std::string name;
    uint8_t kind;
};

// Builds a fault for the unit's answer. Without a type only the status is set; statusFault(0,
// 0x7F) gives an answer that reports success but carries the wrong type.
sim::AnswerFault statusFault(uint32_t status, std::optional<uint16_t> type = std::nullopt)
{
    sim::AnswerFault fault;
    fault.status = status;
    fault.type = type;
    return fault;
}

// A device object whose open fails on request.
class RefusingDevice : public kv::KalvostarHeadphonesNorvikDevice
{
public:
    using KalvostarHeadphonesNorvikDevice::KalvostarHeadphonesNorvikDevice;

    // The hook runs before the real open, so when it throws, the base class is not reached and the
    // exception goes straight to the caller. With no hook set this is a plain open.
    bool open(bool allowDfu) override
    {
        if (onOpen)
            onOpen();
        return KalvostarHeadphonesNorvikDevice::open(allowDfu);
    }

    // May be set and cleared between opens, which lets one object open, then fail, then open
    // again.
    std::function<void()> onOpen;
};

// Progress reports of an upload.
struct ProgressRecorder : norvik::testing::IgnoringNotificationsListener
{
    struct Report
    {
        int event;
        int deviceType;
        bool ok;
        std::string name;
        uint32_t size;
        float progress;
    };
    std::vector<Report> reports;

    // Appends without a lock, so the test reads the reports only after upload has returned. The
    // last argument is not recorded.
    void transferProgress(int event, int deviceType, bool ok, const std::string& name, uint32_t size, float progress,
                          float) override
    {
        reports.push_back({event, deviceType, ok, name, size, progress});
    }
};

class UsbTransport : public UsbBenchTest
{
protected:
    void SetUp() override
    {
        // The bench is set up first, because the steps below plug into its bus and open devices
        // through it.
        UsbBenchTest::SetUp();
        unit = bus().plug(unitConfig("HP0001"));
        device = openDevice(*unit);
        // Attached before any connect, so the count covers the worker from its first pause.
        pauses.attachTo(*device);
        // The transport waits on the fixture's manual clock, which lets a test measure a lock
        // timeout by reading that clock before and after the call.
        transport = std::make_shared<KalvostarUSBDevice>(device, nullptr, clock);
        transport->deviceType = kv::IKalvostarDevice::NVH;
        transport->chunking.retryPause = std::chrono::milliseconds(1);
        transport->setNotificationsListenerInternal(&recorder);
    }

    // Releases the transport and then the device object before the bench is torn down. Members are
    // destroyed only after TearDown, so without the resets both would outlive the bench they were
    // opened on.
    void TearDown() override
    {
        transport.reset();
        device.reset();
        UsbBenchTest::TearDown();
    }

    // Connects and waits until the worker is past the notifications it drops at its start.
    void connectAndSettle()
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(transport->connect(), ReturnValue::Ok);
        ASSERT_TRUE(pauses.waitForMore());
    }

    // The unit's received values named "upload", in order of arrival. Start records are among them
    // as well as chunks, so a caller that wants only the chunks has to skip what came before.
    std::vector<std::string> uploadRecords() const
    {
        std::vector<std::string> records;
        for (const auto& set : unit->receivedSets())
            if (set.name == "upload")
                records.push_back(set.value);
        return records;
    }

    norvik::testing::ManualClock clock;
    std::shared_ptr<sim::SimulatedUnit> unit;
    std::shared_ptr<kv::KalvostarNorvikDevice> device;
    // Shows whether a worker is alive: further pauses mean it is running, a count that stays still
    // means it has ended.
    PauseCounter pauses;
    // The transport is given a plain pointer to this, so it must outlive the transport. Being
    // declared earlier, it does even without the reset in TearDown.
    NotificationRecorder recorder;
    std::shared_ptr<KalvostarUSBDevice> transport;
};

} // namespace

TEST(UsbResultCodes, EveryLayerResultMapsPerOperation)
{
    struct Row
    {
        int usbResult;
        ReturnValue get, set, binary;
    };
    // Zero, -1, -2 and -3 have their own meaning; other codes, positive or negative, become the
    // general error of the operation. For a binary write -1 gives that general error too, as there
    // is no separate timeout code: resultOf(SetBinary, -1) equals resultOf(SetBinary, 5).
    const Row rows[] = {
        {0, ReturnValue::Ok, ReturnValue::Ok, ReturnValue::Ok},
        {-1, ReturnValue::UsbReadTimeout, ReturnValue::UsbWriteTimeout, ReturnValue::UsbWriteBinaryError},
        {-2, ReturnValue::UsbGap9Error, ReturnValue::UsbGap9Error, ReturnValue::UsbGap9Error},
        {-3, ReturnValue::UsbMalformedPayload, ReturnValue::UsbMalformedPayload, ReturnValue::UsbMalformedPayload},
        {5, ReturnValue::UsbReadError, ReturnValue::UsbWriteError, ReturnValue::UsbWriteBinaryError},
        {1, ReturnValue::UsbReadError, ReturnValue::UsbWriteError, ReturnValue::UsbWriteBinaryError},
        {-4, ReturnValue::UsbReadError, ReturnValue::UsbWriteError, ReturnValue::UsbWriteBinaryError},
        {0x0002000D, ReturnValue::UsbReadError, ReturnValue::UsbWriteError, ReturnValue::UsbWriteBinaryError},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.usbResult);
        EXPECT_EQ(KalvostarUSBDevice::resultOf(Operation::Get, row.usbResult), row.get);
        EXPECT_EQ(KalvostarUSBDevice::resultOf(Operation::Set, row.usbResult), row.set);
        EXPECT_EQ(KalvostarUSBDevice::resultOf(Operation::SetBinary, row.usbResult), row.binary);
    }
}

// The same table through the driver, the device object and the unit, with
// the exceptions of the USB layer.
TEST_F(UsbTransport, UnitAnswersAndLayerExceptionsBecomeResultCodes)
{
    // Needed first, because an unconnected transport answers UsbNotOpened before a fault could
    // show.
    connectAndSettle();
    struct Row
    {
        const char* what;
        // Called before each of the three exchanges of a row, since an armed answer fault is used
        // up by one answer. It must therefore bear being run three times.
        std::function<void()> spoil;
        ReturnValue get, set, binary;
    };
    const Row rows[] = {
        {"done", [] {}, ReturnValue::Ok, ReturnValue::Ok, ReturnValue::Ok},
        {"busy through every retry", [&] { unit->setBusyAnswers(60); }, ReturnValue::UsbReadTimeout,
         ReturnValue::UsbWriteTimeout, ReturnValue::UsbWriteBinaryError},
        {"status 13", [&] { unit->setAnswerFault(statusFault(13)); }, ReturnValue::UsbGap9Error,
         ReturnValue::UsbGap9Error, ReturnValue::UsbGap9Error},
        {"success in an answer of the wrong type", [&] { unit->setAnswerFault(statusFault(0, 0x7F)); },
         ReturnValue::UsbMalformedPayload, ReturnValue::UsbMalformedPayload, ReturnValue::UsbMalformedPayload},
        {"status 5", [&] { unit->setAnswerFault(statusFault(5)); }, ReturnValue::UsbReadError,
         ReturnValue::UsbWriteError, ReturnValue::UsbWriteBinaryError},
        {"driver error", [&] { bus().setCallStatus("AudioControlRequestSet", sim::status::injectedFailure); },
         ReturnValue::UsbDriverError, ReturnValue::UsbDriverError, ReturnValue::UsbDriverError},
        // Last: the worker, which also uses the device object, is stopped for it.
        {"device object closed",
         [&]
         {
             transport->stopNotificationWorker();
             // Closes the device object behind the transport's back. The transport still counts as
             // connected, so the call goes through to the closed object and gives UsbUnknownError
             // rather than UsbNotOpened.
             device->close();
         },
         ReturnValue::UsbUnknownError, ReturnValue::UsbUnknownError, ReturnValue::UsbUnknownError},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::string value = "stale";
        row.spoil();
        EXPECT_EQ(transport->getValue("gain", value), row.get);
        row.spoil();
        EXPECT_EQ(transport->setValue("gain", "7"), row.set);
        row.spoil();
        EXPECT_EQ(transport->setValueBinary("gain", {'8'}), row.binary);
        // Puts the driver call back to ok, so that an injected failure does not reach the next
        // row.
        bus().setCallStatus("AudioControlRequestSet", sim::status::ok);
    }
}

TEST_F(UsbTransport, TrafficNeedsTheConnectionAndTheLock)
{
    std::string value;
    // Before connect the three kinds of traffic are refused, although the device object itself is
    // already open.
    EXPECT_EQ(transport->getValue("gain", value), ReturnValue::UsbNotOpened);
    EXPECT_EQ(transport->setValueBinary("gain", {1}), ReturnValue::UsbNotOpened);
    TestMessage rate("usb_sample_rate", 1, 4);
    EXPECT_EQ(transport->readMessage(rate), ReturnValue::UsbNotOpened);

    connectAndSettle();
    // Another thread's exchange holds the lock while the unit stays busy.
    unit->setBusyAnswers(5);
    std::thread exchange(
        [&]
        {
            // Set by the thread itself before its exchange, so that the counter holds this thread
            // in its pause and lets the worker and the test thread pass.
            pauses.holdThread = std::this_thread::get_id();
            std::string out;
            EXPECT_EQ(transport->getValue("gain", out), ReturnValue::Ok);
        });
    // Once this is true the other thread is paused in the middle of its exchange and has the lock.
    // Testing earlier could find the lock free.
    ASSERT_TRUE(eventually([&] { return pauses.holding.load(); }));

    // Over 2 s of the lock's clock, then given up.
    const auto before = clock.now();
    // No other thread gives up the lock meanwhile, so the call has to run into its time limit.
    // Nothing in the test moves the clock; the waiting itself does.
    EXPECT_EQ(transport->getValue("gain", value), ReturnValue::UsbLockFailed);
    EXPECT_GT(clock.now() - before, std::chrono::seconds(2));
    // Aborted: one try, no waiting at all.
    transport->abortPendingLocks();
    const auto aborted = clock.now();
    EXPECT_EQ(transport->setValue("gain", "1"), ReturnValue::UsbLockFailed);
    EXPECT_EQ(transport->readMessage(rate), ReturnValue::UsbLockFailed);
    // The clock has not moved at all, which proves that neither call waited, not even for one
    // retry interval.
    EXPECT_EQ(clock.now(), aborted);
    // Ends the aborted state, so that the last getValue may wait for the lock again.
    transport->resumeLocks();

    // Lets the held pause return. The exchange then works through the remaining busy answers and
    // still ends with Ok.
    pauses.release = true;
    exchange.join();
    EXPECT_EQ(transport->getValue("gain", value), ReturnValue::Ok);
}

TEST_F(UsbTransport, ConnectReadsSerialAndRegion)
{
    struct Row
    {
        const char* regionText;
        ReturnValue result;
        int region;
    };
    // The region is read as a leading decimal number: blanks before it and text after it are
    // ignored, so " -2 dB" gives -2. An empty text counts as 0. Text with no number, or a number
    // beyond int such as 99999999999, fails the connect and leaves the region at 0.
    const Row rows[] = {
        {"3", ReturnValue::Ok, 3},
        {"", ReturnValue::Ok, 0},
        {" -2 dB", ReturnValue::Ok, -2},
        {"EU", ReturnValue::UsbOpenFailed, 0},
        {"99999999999", ReturnValue::UsbOpenFailed, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.regionText);
        // A new device object and transport for each row, so no region or serial number is left
        // over from the row before.
        auto fresh = std::make_shared<KalvostarUSBDevice>(openDevice(*unit), nullptr, clock);
        unit->setValue("regulatory_region", row.regionText);
        EXPECT_EQ(fresh->connect(), row.result);
        EXPECT_EQ(fresh->getRegion(), row.region);
        EXPECT_EQ(fresh->isConnected(), row.result == ReturnValue::Ok);
        // After a failed connect the serial number stays empty, even though the unit has one and
        // only its region was unreadable.
        EXPECT_EQ(fresh->getSerialNumber(), row.result == ReturnValue::Ok ? "HP0001" : "");
        fresh->disconnect();
    }

    // A unit that does not answer "serial_no" still connects, with no serial number.
    unit->setAnswerFault(statusFault(1));
    unit->setValue("regulatory_region", "4");
    // The single fault is spent on the serial number, so the region read in the same connect
    // succeeds and gives 4.
    ASSERT_EQ(transport->connect(), ReturnValue::Ok);
    EXPECT_EQ(transport->getSerialNumber(), "");
    EXPECT_EQ(transport->getRegion(), 4);

    const auto record = transport->getKnownDeviceRecord();
    EXPECT_EQ(record.name, "NVH");
    EXPECT_EQ(record.win_bt_mac_addr, juce::String(addressOf(*unit)));
    // The manual clock stands still between connect and this check, so the time stamped at
    // connect, in milliseconds of wall time, can be compared exactly.
    EXPECT_EQ(record.last_connected,
              std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow().time_since_epoch()).count());
    EXPECT_EQ(record.last_seen, 0);
    EXPECT_EQ(record.device_type, 0);
    EXPECT_FALSE(record.auto_connect);
}

TEST_F(UsbTransport, ConnectFailuresStartNoWorker)
{
    struct Row
    {
        const char* what;
        std::function<void()> fail;
        ReturnValue result;
    };
    // The first three rows throw the same exception type, so the result hangs on the message text:
    // the one about device information gives UsbInfoReadFailed, the others UsbOpenFailed.
    const Row rows[] = {
        {"device information unreadable",
         [] { throw NVK::Exceptions::USBBackendException("Failed to read device info"); },
         ReturnValue::UsbInfoReadFailed},
        {"DFU mode refused", [] { throw NVK::Exceptions::USBBackendException("Device in DFU mode"); },
         ReturnValue::UsbOpenFailed},
        {"driver error", [] { throw NVK::Exceptions::USBBackendException("THESYCON: no device"); },
         ReturnValue::UsbOpenFailed},
        {"state error", [] { throw std::runtime_error("Device must be opened first."); }, ReturnValue::UsbOpenFailed},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto& c = unit->config();
        auto refusing = std::make_shared<RefusingDevice>(NVK::NorvikDeviceID{c.vendorId, c.productId, c.serialNumber},
                                                         kv::productGroup1Ids, handler.createBackend());
        // Opened while no hook is set, because the transport takes its identity from the device
        // object when it is constructed. The hook set further down then hits only the open made by
        // connect.
        refusing->open(true);
        PauseCounter refusingPauses;
        refusingPauses.attachTo(*refusing);
        const auto failing = std::make_shared<KalvostarUSBDevice>(refusing, nullptr, clock);
        refusing->onOpen = row.fail;
        EXPECT_EQ(failing->connect(), row.result);
        EXPECT_FALSE(failing->isConnected());
        // A worker would have paused on this device object; a count of zero shows that none got
        // going.
        EXPECT_EQ(refusingPauses.pauses.load(), 0);
        // The next connect opens again.
        refusing->onOpen = nullptr;
        // A failed connect leaves nothing behind that blocks a later one on the same transport.
        EXPECT_EQ(failing->connect(), ReturnValue::Ok);
        failing->disconnect();
    }

    // Reads of a unit in DFU mode are refused: it opens, but does not connect.
    auto dfuConfig = unitConfig("DFU0001");
    dfuConfig.startInDfuMode = true;
    const auto dfuUnit = bus().plug(dfuConfig);
    const auto dfuTransport = std::make_shared<KalvostarUSBDevice>(openDevice(*dfuUnit), nullptr, clock);
    // The address is a value read from the unit, so in DFU mode it stays empty and the transport
    // has no BLE identity.
    EXPECT_FALSE(dfuTransport->hasBleAddress());
    EXPECT_EQ(dfuTransport->getBleAddress(), "");
    EXPECT_EQ(dfuTransport->connect(), ReturnValue::UsbOpenFailed);
    EXPECT_FALSE(dfuTransport->isConnected());
}

TEST_F(UsbTransport, IdentityFromTheDeviceObjectAtConstruction)
{
    EXPECT_TRUE(transport->hasBleAddress());
    // Known before any connect, since the constructor has already asked the open device object.
    EXPECT_EQ(transport->getBleAddress(), addressOf(*unit));
    EXPECT_FALSE(transport->getBleAddress().empty());
    EXPECT_EQ(transport->getName(), "NVH");
    EXPECT_EQ(transport->transportKind, kv::IKalvostarDevice::usbTransport);
    EXPECT_TRUE(transport->isConnectable());
    EXPECT_FALSE(transport->isConnected());

    // What a known-device record hands over, and what it leaves.
    KnownDeviceRecord stored;
    stored.mac_bt_uuid = "uuid-1";
    stored.last_connected = 1234;
    transport->applyKnownDeviceRecord(stored);
    EXPECT_EQ(transport->getKnownDeviceRecord().mac_bt_uuid, "uuid-1");
    EXPECT_EQ(transport->getKnownDeviceRecord().last_connected, 1234);
    transport->applyKnownDeviceRecord(KnownDeviceRecord{});
    EXPECT_EQ(transport->getKnownDeviceRecord().mac_bt_uuid, "");
    // The empty record replaced the uuid with an empty text, but its zero last_connected did not
    // overwrite 1234. Only clearLastConnected takes the time back to 0.
    EXPECT_EQ(transport->getKnownDeviceRecord().last_connected, 1234);
    transport->clearLastConnected();
    EXPECT_EQ(transport->getKnownDeviceRecord().last_connected, 0);

    EXPECT_FALSE(transport->isRemovalPending());
    // Returns whether the mark was already set: false for the first call, true afterwards. A
    // caller can thus tell whether it was the one to start the removal.
    EXPECT_FALSE(transport->markForRemoval());
    EXPECT_TRUE(transport->markForRemoval());
    EXPECT_TRUE(transport->isRemovalPending());
}

TEST_F(UsbTransport, DisconnectKeepsTheDeviceOpenAndAReconnectRestartsTheWorker)
{
    connectAndSettle();
    unit->notifyKeyValue("mute", "1");
    ASSERT_TRUE(recorder.waitForCount(1));

    EXPECT_EQ(transport->disconnect(), ReturnValue::Ok);
    EXPECT_FALSE(transport->isConnected());
    // No further pauses: the worker has ended with the disconnect, although the device object
    // stays open.
    EXPECT_TRUE(pauses.staysStill());
    std::string value;
    EXPECT_EQ(transport->getValue("gain", value), ReturnValue::UsbNotOpened);
    ASSERT_TRUE(device->getDeviceInfo().has_value()); // still open

    // Connects on the device object that is already open; the new pauses it waits for can only
    // come from a restarted worker.
    connectAndSettle();
    unit->notifyKeyValue("mute", "0");
    ASSERT_TRUE(recorder.waitForCount(2));
    // Exactly two: a notification delivered twice after the reconnect would show up as a third.
    EXPECT_EQ(recorder.received().size(), 2u);
}

TEST_F(UsbTransport, AListenerThatThrowsDoesNotEndTheWorker)
{
    norvik::testing::CapturingLogger log;
    connectAndSettle();
    // The recorder counts the notification even though it throws, so the wait for 1 below
    // succeeds. The second notification then proves that the worker survived.
    recorder.throwNext = true;
    unit->notifyKeyValue("mute", "1");
    ASSERT_TRUE(recorder.waitForCount(1));
    unit->notifyKeyValue("mute", "0");
    ASSERT_TRUE(recorder.waitForCount(2));
    // Ends the worker before the captured lines are read, so it no longer adds to them.
    transport->disconnect();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.front().find("listener failed"), std::string::npos);
}

TEST_F(UsbTransport, SampleRateAndBufferSizeGoToTheDriverSettings)
{
    connectAndSettle();
    // Two bytes longer than the rate, to show that a read fills the first four bytes, lowest byte
    // first, and leaves the rest at 0xAA. 48000 is 0xBB80, hence 80 BB 00 00.
    TestMessage rate("usb_sample_rate", 1, 6, 0xAA);
    ASSERT_EQ(transport->readMessage(rate), ReturnValue::Ok);
    EXPECT_EQ(rate.bytes, (std::vector<uint8_t>{0x80, 0xBB, 0x00, 0x00, 0xAA, 0xAA})); // 48000

    TestMessage newRate("usb_sample_rate", 1, 4);
    newRate.bytes = {0x44, 0xAC, 0x00, 0x00}; // 44100
    ASSERT_EQ(transport->writeMessage(newRate), ReturnValue::Ok);
    EXPECT_EQ(unit->sampleRate(), 44100u);

    TestMessage buffer("usb_buffer_size", 2, 4);
    buffer.bytes = {0x00, 0x01, 0x00, 0x00}; // 256
    ASSERT_EQ(transport->writeMessage(buffer), ReturnValue::Ok);
    // The value reached the driver's own setting: the bytes 00 01 00 00, lowest first, are 0x100,
    // which is 256.
    EXPECT_EQ(bus().asioBufferSize(), 256u);
    TestMessage readBack("usb_buffer_size", 2, 4);
    ASSERT_EQ(transport->readMessage(readBack), ReturnValue::Ok);
    EXPECT_EQ(readBack.bytes, buffer.bytes);

    // None of it went by name.
    for (const auto& set : unit->receivedSets())
        EXPECT_NE(set.name.rfind("usb_", 0), 0u) << set.name;

    // A setting the driver refuses is an error, and leaves the buffer as it was.
    bus().setCallStatus("GetCurrentSampleRate", sim::status::injectedFailure);
    TestMessage refused("usb_sample_rate", 1, 4, 0x11);
    EXPECT_EQ(transport->readMessage(refused), ReturnValue::UsbDriverError);
    // Unlike a failed read by name, which zeroes the buffer, a refused driver setting leaves the
    // 0x11 bytes in place.
    EXPECT_EQ(refused.bytes, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11}));
    bus().setCallStatus("SetASIOBufferPreferredSize", sim::status::injectedFailure);
    EXPECT_EQ(transport->writeMessage(buffer), ReturnValue::UsbDriverError);
}

TEST_F(UsbTransport, OtherMessagesGoByNameWithTheirWholeBuffer)
{
    connectAndSettle();
    unit->setValue("gain", std::string("\x30\x00\x07", 3));
    TestMessage gain("gain", 0, 5, 0xEE);
    ASSERT_EQ(transport->readMessage(gain), ReturnValue::Ok);
    // The three-byte value is copied with its inner zero byte, and the two bytes left over are
    // cleared rather than kept at 0xEE.
    EXPECT_EQ(gain.bytes, (std::vector<uint8_t>{0x30, 0x00, 0x07, 0x00, 0x00}));

    // A failed read leaves a zero-filled buffer.
    TestMessage unknown("no_such_message", 0, 3, 0xEE);
    EXPECT_EQ(transport->readMessage(unknown), ReturnValue::UsbReadError);
    EXPECT_EQ(unknown.bytes, (std::vector<uint8_t>{0, 0, 0}));

    // Zero bytes inside a value are sent.
    TestMessage write("gain", 0, 4);
    write.bytes = {0x05, 0x00, 0x01, 0x00};
    ASSERT_EQ(transport->writeMessage(write), ReturnValue::Ok);
    // The trailing zero arrives as well, so the length sent is the buffer's four bytes and not
    // that of a C string.
    EXPECT_EQ(unit->value("gain"), std::string("\x05\x00\x01\x00", 4));
}

TEST_F(UsbTransport, UploadCutsTheFileIntoChunksOf497Bytes)
{
    connectAndSettle();
    struct Row
    {
        std::size_t size;
        std::vector<std::size_t> recordSizes;
    };
    // A record is four header bytes plus at most 497 bytes of file. So 498 bytes give 497 + 1,
    // sent as 501 and 5, and 1200 bytes give 497 + 497 + 206, sent as 501, 501 and 210. An empty
    // file gives no record.
    const Row rows[] = {{0, {}}, {497, {501}}, {498, {501, 5}}, {1200, {501, 501, 210}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.size);
        kv::UploadRecord record;
        std::vector<uint8_t> bytes(row.size);
        // The pattern repeats every 256 bytes, which does not divide 497, so chunks start on
        // different values: the first on 0, the second on 3479 % 256 = 151. Swapped chunks would
        // therefore be noticed.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        record.data = juce::MemoryBlock(bytes.data(), bytes.size());
        record.path = "/tmp/firmware.bin";
        // The test sends the start record itself, as upload sends only the chunks. It tells the
        // unit the size and name of what follows.
        ASSERT_EQ(transport->setValueBinary(
                      "upload", kv::uploadRecords::start(static_cast<uint32_t>(row.size), 100, "firmware.bin")),
                  ReturnValue::Ok);
        // Counted after the start record, so that only what upload adds is compared below.
        const auto before = uploadRecords().size();

        ProgressRecorder progress;
        juce::Thread* noThread = nullptr;
        transport->upload(record, &progress, noThread);

        const auto all = uploadRecords();
        const std::vector<std::string> chunks(all.begin() + static_cast<long>(before), all.end());
        ASSERT_EQ(chunks.size(), row.recordSizes.size());
        for (std::size_t i = 0; i < chunks.size(); ++i)
        {
            EXPECT_EQ(chunks[i].size(), row.recordSizes[i]);
            // The header is 0x22, two zero bytes and the chunk's index from 0; the third chunk
            // starts with 22 00 00 02.
            EXPECT_EQ(chunks[i].substr(0, 4), std::string("\x22\x00\x00", 3) + static_cast<char>(i));
        }
        if (row.size > 0)
        {
            EXPECT_EQ(unit->receivedUpload().bytes, std::string(bytes.begin(), bytes.end()));
        }

        // One report for each chunk, so an empty file reports no progress at all.
        ASSERT_EQ(progress.reports.size(), row.recordSizes.size());
        for (std::size_t i = 0; i < progress.reports.size(); ++i)
        {
            const auto& report = progress.reports[i];
            EXPECT_EQ(report.event, kv::IKalvostarDeviceNotificationsListener::UploadProgress);
            EXPECT_EQ(report.deviceType, 0);
            EXPECT_TRUE(report.ok);
            // The listener is given the record's full path, not the short name from the start
            // record.
            EXPECT_EQ(report.name, "/tmp/firmware.bin");
            EXPECT_EQ(report.size, row.size);
            // Progress counts chunks, not bytes: for 1200 bytes the first report is 1/3, although
            // 497 bytes are about 0.41 of the file. The last report is 1.
            EXPECT_FLOAT_EQ(report.progress, static_cast<float>(i + 1) / static_cast<float>(chunks.size()));
        }
    }
}

TEST_F(UsbTransport, ReplacedDeviceObjectCarriesTheConnection)
{
    connectAndSettle();
    // A second device object, opened on the same unit while the first is still in use by the
    // transport.
    const auto replacement = openDevice(*unit);
    PauseCounter replacementPauses;
    replacementPauses.attachTo(*replacement);

    transport->replaceNorvikDevice(replacement);
    EXPECT_EQ(transport->getNorvikDevice(), replacement);
    EXPECT_TRUE(transport->isConnected());
    EXPECT_TRUE(pauses.staysStill()); // the old object's worker ended
    // Pauses on the new object show that the worker was started again there, without another
    // connect by the caller.
    ASSERT_TRUE(replacementPauses.waitForMore());
    unit->notifyKeyValue("mute", "1");
    ASSERT_TRUE(recorder.waitForCount(1));

    // Not connected: the object is only taken over.
    transport->disconnect();
    const auto another = openDevice(*unit);
    transport->replaceNorvikDevice(another);
    EXPECT_EQ(transport->getNorvikDevice(), another);
    // Taking over an open device object does not by itself connect the transport.
    EXPECT_FALSE(transport->isConnected());
}
