// The BLE transport device against simulated units: the request exchange and
// its results under faults, identity at connection, and chunked uploads.

#include "BleTestBench.h"

#include "interfaces/KnownDeviceRecord.h"
#include "logger/CapturingLogger.h"

#include <juce_core/juce_core.h>

#include <thread>

using namespace bletest;
using norvik::kalvostar::IKalvostarDeviceNotificationsListener;
using norvik::kalvostar::IMessage;
using norvik::kalvostar::UploadRecord;
using norvik::sim::BleWrite;
using norvik::sim::GattRole;

namespace
{

// One message of a session's table, as the session hands it to a device.
class TestMessage : public IMessage
{
public:
    // Bytes with embedded zeros must come in as a std::string built with an explicit length. A
    // plain literal such as "\0" would be cut at its first zero before it got here.
    TestMessage(std::string n, char type, std::string bytes) : name(std::move(n)), letter(type), buffer(bytes) {}

    uint8_t getKind() const override { return 0; }
    bool isReadable() const override { return true; }
    bool isWritable() const override { return true; }
    uint8_t getFlag3() const override { return 0; }
    std::size_t getSize() const override { return buffer.size(); }
    const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(buffer.data()); }
    // Hands out the buffer's own storage, so whatever a read writes lands in `buffer` and the
    // tests compare it there directly. The size is fixed by what the constructor got.
    uint8_t* data() override { return reinterpret_cast<uint8_t*>(buffer.data()); }
    // Nothing to convert: the buffer already holds the bytes as they travel.
    void serialize() override {}
    void deserialize() override {}
    std::string_view getName() const override { return name; }
    char getTypeLetter() const override { return letter; }

    std::string name;
    char letter;
    std::string buffer;
};

// One transferProgress call as recorded. The call's last float is dropped.
struct Progress
{
    int event;
    int deviceType;
    bool ok;
    std::string name;
    uint32_t size;
    float progress;
};

class ProgressRecorder : public IKalvostarDeviceNotificationsListener
{
public:
    void transferProgress(int event, int deviceType, bool ok, const std::string& name, uint32_t size, float progress,
                          float) override
    {
        // An upload may report from its own thread while the test looks at the list, so both sides
        // take the mutex and events() gives out a copy.
        const std::lock_guard lock(mutex);
        list.push_back({event, deviceType, ok, name, size, progress});
    }
    std::vector<Progress> events() const
    {
        const std::lock_guard lock(mutex);
        return list;
    }

    void statusReceived(IKalvostarDevice*, const norvik::kalvostar::DeviceStatusRecord&) override {}
    void batteryStatusReceived(IKalvostarDevice*, int, bool, bool, bool) override {}
    void uwbRssiReceived(IKalvostarDevice*, int) override {}
    void deviceEventReceived(IKalvostarDevice*, const int[2]) override {}
    void parameterChanged(IKalvostarDevice*, const std::string&, const std::string&) override {}
    void gapLogReceived(IKalvostarDevice*, const std::string&) override {}
    void gapFileUploadFinished(IKalvostarDevice*) override {}

private:
    mutable std::mutex mutex;
    std::vector<Progress> list;
};

// The thread an upload runs on; stopped by signal and join.
class UploadThread : public juce::Thread
{
public:
    explicit UploadThread(std::function<void(juce::Thread*)> b) : juce::Thread("upload under test"), body(std::move(b))
    {
    }
    // The join has to happen here and not in the base class: run() uses `body`, which is gone by
    // the time juce::Thread's destructor runs. The bodies also capture test locals by reference,
    // so a thread declared after those locals ends before they do.
    ~UploadThread() override { stop(); }
    void run() override { body(this); }
    void stop()
    {
        // Signal first, then wait. The -1 means no time limit, so a body that ignores the signal
        // would hang the test here. A second call, as the destructor makes after an explicit
        // stop(), finds the thread ended and returns.
        signalThreadShouldExit();
        waitForThreadToExit(-1);
    }

private:
    std::function<void(juce::Thread*)> body;
};

// Test content that shows misplaced chunks. The pattern repeats every 251 bytes, which does not
// divide the 505-byte chunk: chunk 0 starts with byte value 0, chunk 1 at i = 505 with 3535 % 251
// = 21. Swapped or repeated chunks therefore change the result.
std::string fileBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7) % 251);
    return bytes;
}

// The path differs from the name in startRecord() on purpose of the checks: progress events and
// log lines are compared with this path.
UploadRecord uploadOf(const std::string& bytes, uint64_t ackInterval)
{
    UploadRecord record;
    record.data.append(bytes.data(), bytes.size());
    record.path = "/firmware/nvh.bin";
    record.ackInterval = ackInterval;
    return record;
}

// The upload start record the logical device writes first.
std::vector<uint8_t> startRecord(std::size_t size, uint64_t ackInterval)
{
    // Size in three bytes and interval in two, both high byte first, then the name without a
    // terminator. 1000 bytes at interval 1 begin 11 00 03 E8 00 01. Sizes from 2^24 and intervals
    // from 65536 would lose their upper bits.
    std::vector<uint8_t> r{0x11,
                           static_cast<uint8_t>(size >> 16),
                           static_cast<uint8_t>(size >> 8),
                           static_cast<uint8_t>(size),
                           static_cast<uint8_t>(ackInterval >> 8),
                           static_cast<uint8_t>(ackInterval)};
    for (char c : std::string("firmware.bin"))
        r.push_back(static_cast<uint8_t>(c));
    return r;
}

// Polls a condition that other threads make true. The deadline is in real time on the steady
// clock, not on the bench's `clock`, which the tests advance and measure separately. The condition
// is tried at least once, and a false result means `patience` ran out.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class BleDevice : public BleBench
{
protected:
    void SetUp() override
    {
        BleBench::SetUp();
        unit = inRange("SN7");
        device = discover(*unit);
        // A failed assertion skips the test body, but TearDown still runs, which is why it checks
        // the device for null.
        ASSERT_NE(device, nullptr);
        device->setNotificationsListenerInternal(&sink);
    }

    void TearDown() override
    {
        // The sink goes before the radio's threads stop: no notification may reach it then.
        if (device != nullptr)
            device->setNotificationsListenerInternal(nullptr);
        // Drops the fixture's hold on the device while the bench it was discovered on still
        // stands.
        device.reset();
        BleBench::TearDown();
    }

    // The unit's writes from index `from` on.
    std::vector<BleWrite> writesSince(std::size_t from) const
    {
        // Works on one snapshot, so writes arriving meanwhile cannot invalidate the iterators. An
        // index past the end is clamped and gives an empty list.
        const auto all = unit->writes();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }

    // Acknowledgements go back to the transport as a logical device sends them.
    void passAcknowledgements()
    {
        // The hook lives in the sink, so it holds the device weakly. A shared pointer here would
        // keep the device alive after TearDown resets it.
        sink.setHook(
            [d = std::weak_ptr<KalvostarBLEDevice>(device)](const std::string& payload)
            {
                // The success notice counts as an acknowledgement too, so an upload waiting after
                // its last chunk is released by either text.
                if (payload == "supload_tick" || payload == "supload_success")
                    if (const auto self = d.lock())
                        self->uploadTick();
            });
    }

    // Counts the chunks the unit has received in the current upload. Tests with several uploads to
    // one unit rely on a new start record beginning the count again.
    std::size_t chunksTaken() const { return unit->unit().receivedUpload().chunkIndices.size(); }

    // Declared before the device, so it is destroyed after it.
    NotificationSink sink;
    std::shared_ptr<BleUnit> unit;
    std::shared_ptr<KalvostarBLEDevice> device;
};

} // namespace

//==============================================================================
TEST_F(BleDevice, ConnectReadsTheIdentityAndReportsTheDeviceUpdated)
{
    // Must be set before connecting, as the region is read during connect().
    unit->unit().setValue("regulatory_region", "3");
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    EXPECT_EQ(device->getSerialNumber(), "SN7");
    EXPECT_EQ(device->getRegion(), 3);
    EXPECT_EQ(device->getLastConnected(), wallMs());
    EXPECT_EQ(events.of(Kind::Updated), (std::vector<std::shared_ptr<KalvostarBLEDevice>>{device}));

    // A notification reaching the sink shows that connecting also subscribed to the unit. The \x06
    // escape ends at the g, which is not a hex digit, so the payload is that one byte followed by
    // the text.
    unit->unit().notifyKeyValue("gain", "-3");
    ASSERT_TRUE(sink.waitForCount(1));
    EXPECT_EQ(sink.received().front(), "\x06gain=-3");

    // Connecting again while connected does nothing.
    EXPECT_EQ(device->connect(), ReturnValue::Ok);
    EXPECT_EQ(unit->connectCount(), 1);
}

// How connect() turns the region text into a number, and when it reports the device as updated.
// Each round starts from a known region of 5, so a kept region can be told from one parsed as 0.
TEST_F(BleDevice, RegulatoryRegionTexts)
{
    struct Case
    {
        std::string text;
        bool readFails;
        int region;
        // Whether the connection raises Updated and moves the last-connected time; the two go
        // together.
        bool reported;
    };
    // An empty text counts as 0. In " 12x" the leading space is skipped and parsing stops at the
    // x, giving 12. "EU" has no digits and 99999999999 does not fit a 32-bit int: both keep the 5
    // and suppress the report, though connect() still returns Ok.
    const Case cases[] = {
        {"3", false, 3, true},
        {"", false, 0, true},
        {" 12x", false, 12, true},
        {std::string("4\0", 2), false, 4, true},
        {"EU", false, 5, false},
        {"99999999999", false, 5, false},
        // A failed read is no answer: the region stays (a zero would pass for one).
        {"7", true, 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\"");
        unit->unit().setValue("regulatory_region", "5");
        ASSERT_EQ(device->connect(), ReturnValue::Ok);
        ASSERT_EQ(device->disconnect(), ReturnValue::Ok);
        // Taken before the clock moves on by a second, so that an updated time and an untouched
        // one differ in the check below.
        const auto connectedBefore = device->getLastConnected();
        events.clear();
        clock.advance(1s);

        unit->unit().setValue("regulatory_region", c.text);
        if (c.readFails)
            unit->failReads(1);
        ASSERT_EQ(device->connect(), ReturnValue::Ok);
        EXPECT_EQ(device->getRegion(), c.region);
        EXPECT_EQ(events.of(Kind::Updated).size(), c.reported ? 1u : 0u);
        EXPECT_EQ(device->getLastConnected(), c.reported ? wallMs() : connectedBefore);
        // Without this the next round's connect() would find the device connected and read
        // nothing.
        ASSERT_EQ(device->disconnect(), ReturnValue::Ok);
    }
}

//==============================================================================
struct FaultCase
{
    // Becomes the test's name through the generator at the end of the instantiation, so it must be
    // unique and made of letters and digits.
    const char* name;
    // Sets up the fault. It runs after the optional connect, right before `act`.
    std::function<void(BleUnit&, BleRadio&)> arrange;
    bool connectFirst;
    std::function<ReturnValue(KalvostarBLEDevice&)> act;
    ReturnValue expected;
};

class BleDeviceFaults : public BleDevice, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(BleDeviceFaults, GiveTheirResult)
{
    const auto& c = GetParam();
    if (c.connectFirst)
    {
        ASSERT_EQ(device->connect(), ReturnValue::Ok);
    }
    // Faults are armed after connecting because they are counted: connect() makes requests of its
    // own, and a single armed read failure would be used up there instead of in `act`.
    c.arrange(*unit, *stack.radio);
    EXPECT_EQ(c.act(*device), c.expected);
    // A failed request leaves the device connected and usable.
    if (c.connectFirst && device->isConnected())
    {
        std::string serial;
        EXPECT_EQ(device->getValue("serial_no", serial), ReturnValue::Ok);
    }
}

// The actions shared by several cases. Each makes one request and returns its result; the value
// read is of no interest here.
const auto get = [](KalvostarBLEDevice& d)
{
    std::string value;
    return d.getValue("gain", value);
};
const auto set = [](KalvostarBLEDevice& d) { return d.setValue("gain", "-6"); };
const auto setBinary = [](KalvostarBLEDevice& d) { return d.setValueBinary("upload", {0x11, 0, 0, 0}); };
const auto nothing = [](BleUnit&, BleRadio&) {};

// The number of armed failures picks the path. setValue tries a value write twice, so one failure
// still ends in Ok and two are needed for an error. setValueBinary tries once, so one failure is
// enough.
INSTANTIATE_TEST_SUITE_P(
    BleDevice, BleDeviceFaults,
    ::testing::Values(
        FaultCase{"NotConnectable",
                  [](BleUnit& u, BleRadio& r)
                  {
                      // The unit has to advertise again for the device to learn that it is no
                      // longer connectable. The refusal then comes from the advertised state, with
                      // a result different from that of a refused connect.
                      u.setConnectable(false);
                      r.advertiseNow();
                  },
                  false, [](KalvostarBLEDevice& d) { return d.connect(); }, ReturnValue::BleNotConnectable},
        FaultCase{"ConnectRefused", [](BleUnit& u, BleRadio&) { u.refuseConnects(1); }, false,
                  [](KalvostarBLEDevice& d) { return d.connect(); }, ReturnValue::BleConnectError},
        FaultCase{"DisconnectFails", [](BleUnit& u, BleRadio&) { u.failDisconnects(1); }, true,
                  [](KalvostarBLEDevice& d) { return d.disconnect(); }, ReturnValue::BleConnectError},
        FaultCase{"ReadWhileNotConnected", nothing, false, get, ReturnValue::BleNotConnected},
        FaultCase{"WriteWhileNotConnected", nothing, false, set, ReturnValue::BleNotConnected},
        FaultCase{"BinaryWhileNotConnected", nothing, false, setBinary, ReturnValue::BleNotConnected},
        FaultCase{"NameWriteFailsOnRead", [](BleUnit& u, BleRadio&) { u.failWrites(GattRole::Request, 1); }, true, get,
                  ReturnValue::BlePeripheralError},
        FaultCase{"NameWriteFailsOnWrite", [](BleUnit& u, BleRadio&) { u.failWrites(GattRole::Request, 1); }, true, set,
                  ReturnValue::BlePeripheralError},
        FaultCase{"ValueReadFails", [](BleUnit& u, BleRadio&) { u.failReads(1); }, true, get,
                  ReturnValue::BlePeripheralError},
        FaultCase{"ValueWriteAndItsRetryFail", [](BleUnit& u, BleRadio&) { u.failWrites(GattRole::Value, 2); }, true,
                  set, ReturnValue::BlePeripheralError},
        FaultCase{"ValueWriteFailsOnceThenTheRetryGoesThrough",
                  [](BleUnit& u, BleRadio&) { u.failWrites(GattRole::Value, 1); }, true, set, ReturnValue::Ok},
        FaultCase{"BinaryWriteFailsWithoutRetry", [](BleUnit& u, BleRadio&) { u.failWrites(GattRole::Value, 1); }, true,
                  setBinary, ReturnValue::BlePeripheralError}),
    [](const auto& test) { return std::string(test.param.name); });

// Checks the retry through the unit's record of writes, which includes the failed ones, and
// through the bench's clock, which shows the pause exactly.
TEST_F(BleDevice, AValueWriteIsRetriedOnceAfterTenMilliseconds)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    unit->failWrites(GattRole::Value, 1);
    auto from = unit->writes().size();
    auto start = clock.now();
    EXPECT_EQ(device->setValue("gain", "-6"), ReturnValue::Ok);
    // Exactly 10 ms means exactly one pause between the two tries.
    EXPECT_EQ(clock.now() - start, 10ms);
    auto sent = writesSince(from);
    // The name, the failed value and the repeated value. The name is not sent a second time for
    // the retry.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].role, GattRole::Request);
    EXPECT_EQ(sent[0].bytes, "gain");
    EXPECT_TRUE(sent[0].withResponse);
    EXPECT_FALSE(sent[1].taken);
    EXPECT_TRUE(sent[2].taken);
    EXPECT_TRUE(sent[2].withResponse);
    EXPECT_EQ(unit->unit().value("gain"), "-6");

    // Five failures are more than the two tries use up, so a third try would fail as well and show
    // up as a fourth write.
    unit->failWrites(GattRole::Value, 5);
    from = unit->writes().size();
    start = clock.now();
    EXPECT_EQ(device->setValue("gain", "-9"), ReturnValue::BlePeripheralError);
    EXPECT_EQ(clock.now() - start, 10ms);
    EXPECT_EQ(writesSince(from).size(), 3u) << "the name and two value writes, no more";
    EXPECT_EQ(unit->unit().value("gain"), "-6");
}

TEST_F(BleDevice, ARequestWaitingForTheLockGivesUpAfterTwoSecondsWithResultTen)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    // Holding the request keeps the other thread inside getValue, and with it the device's lock
    // taken, for as long as the test needs.
    unit->holdRequests(true);
    std::thread inFlight(
        [this]
        {
            std::string value;
            EXPECT_EQ(device->getValue("gain", value), ReturnValue::Ok);
        });
    // Without this wait the request below could reach the lock first and become the one that is
    // held.
    ASSERT_TRUE(eventually([&] { return unit->requestsHeld() == 1; }));

    std::string value = "kept";
    const auto start = clock.now();
    // Gives up once more than two seconds have passed on the bench's clock. The caller's string is
    // left alone, which the preset "kept" makes visible.
    EXPECT_EQ(device->getValue("gain", value), ReturnValue::BleLockFailed);
    EXPECT_GT(clock.now() - start, 2s);
    EXPECT_EQ(value, "kept");

    // From here on a request that finds the lock taken fails with the same result, and readMessage
    // leaves the buffer as it was.
    device->abortPendingLocks();
    TestMessage message("gain", 'c', "\xAA\xAA");
    EXPECT_EQ(device->readMessage(message), ReturnValue::BleLockFailed);
    EXPECT_EQ(message.buffer, "\xAA\xAA");

    // The held request must be let go before the join, which would otherwise wait for a thread
    // that cannot finish.
    unit->holdRequests(false);
    inFlight.join();
    // Aborted, a free lock is still taken with one try.
    EXPECT_EQ(device->getValue("gain", value), ReturnValue::Ok);
    device->resumeLocks();
}

// The type letter decides how much of the buffer is sent: all of it for 'u' and 'i', the part
// before the first zero for 'c'.
TEST_F(BleDevice, NumbersAreSentWithAllTheirBytesTextsUpToTheirFirstZero)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    struct Case
    {
        const char* name;
        char type;
        std::string buffer;
        std::string received;
    };
    // The first number starts with a zero byte, so treating it as text would send nothing; the
    // second has its only set bit in the first byte. For 'c', four bytes "-6\0x" go out as two,
    // and a lone zero as an empty value.
    const Case cases[] = {
        {"usb_sample_rate", 'u', std::string("\x00\x01\x00\x00", 4), std::string("\x00\x01\x00\x00", 4)},
        {"usb_buffer_size", 'i', std::string("\x80\x00\x00\x00", 4), std::string("\x80\x00\x00\x00", 4)},
        {"gain", 'c', std::string("-6\0x", 4), "-6"},
        {"mute", 'c', std::string("\0", 1), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestMessage message(c.name, c.type, c.buffer);
        EXPECT_EQ(device->writeMessage(message), ReturnValue::Ok);
        EXPECT_EQ(unit->unit().value(c.name), c.received);
    }
}

TEST_F(BleDevice, ReadsFillTheBufferToItsSizeAndAFailedReadLeavesItAsItWas)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    unit->unit().setValue("gain", "-12");
    // The 0xAA filler shows which bytes a read touched: a three-byte answer must overwrite all
    // five, the last two with zeros.
    TestMessage message("gain", 'c', "\xAA\xAA\xAA\xAA\xAA");
    EXPECT_EQ(device->readMessage(message), ReturnValue::Ok);
    EXPECT_EQ(message.buffer, std::string("-12\0\0", 5));

    // The literal is split because "\0456" would be read as the octal escape \045 followed by a 6.
    // Seven bytes are stored, of which the five-byte buffer takes the first five, zero included.
    unit->unit().setValue("gain", std::string("123\0"
                                              "456",
                                              7));
    EXPECT_EQ(device->readMessage(message), ReturnValue::Ok);
    EXPECT_EQ(message.buffer, std::string("123\0"
                                          "4",
                                          5));

    // On a failed read not even the zero padding may be applied, so the filler has to survive.
    unit->failReads(1);
    message.buffer = "\xAA\xAA\xAA\xAA\xAA";
    EXPECT_EQ(device->readMessage(message), ReturnValue::BlePeripheralError);
    EXPECT_EQ(message.buffer, "\xAA\xAA\xAA\xAA\xAA");

    std::string value = "kept";
    unit->failReads(1);
    EXPECT_EQ(device->getValue("gain", value), ReturnValue::BlePeripheralError);
    EXPECT_EQ(value, "kept");
    // getValue has no fixed buffer: the string grows to the full seven bytes, where readMessage
    // cut the same value to five.
    EXPECT_EQ(device->getValue("gain", value), ReturnValue::Ok);
    EXPECT_EQ(value, std::string("123\0"
                                 "456",
                                 7))
        << "every byte read, zeros kept";
}

TEST_F(BleDevice, KnownDeviceRecordTakesOnlyWhatIsSet)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    auto record = device->getKnownDeviceRecord();
    EXPECT_EQ(record.name, "NORVIK NVH data");
    EXPECT_EQ(record.mac_bt_uuid, "");
    EXPECT_EQ(record.win_bt_mac_addr, juce::String(unit->address()));
    EXPECT_EQ(record.serial, "SN7");
    EXPECT_EQ(record.last_seen, device->getLastSeen());
    EXPECT_EQ(record.last_connected, wallMs());
    EXPECT_EQ(record.device_type, IKalvostarDevice::NVH);
    EXPECT_FALSE(record.auto_connect);

    // Fields left empty in a record count as not set, so applying an empty record changes nothing.
    device->applyKnownDeviceRecord({});
    EXPECT_EQ(device->getSerialNumber(), "SN7");
    EXPECT_EQ(device->getBleAddress(), unit->address());
    EXPECT_EQ(device->getLastConnected(), wallMs());

    KnownDeviceRecord stored;
    stored.serial = "SN-STORED";
    stored.win_bt_mac_addr = "0E:11:22:33:44:55";
    stored.last_connected = 42;
    stored.name = "ignored";
    // The serial, the address and the last-connected time are taken over even though the device
    // already has its own. The name is not: the device keeps the one it had.
    device->applyKnownDeviceRecord(stored);
    EXPECT_EQ(device->getSerialNumber(), "SN-STORED");
    EXPECT_EQ(device->getBleAddress(), "0E:11:22:33:44:55");
    EXPECT_EQ(device->getLastConnected(), 42);
    EXPECT_EQ(device->getName(), "NORVIK NVH data");

    // An empty record leaves the last-connected time standing, so resetting it takes this separate
    // call.
    device->clearLastConnected();
    EXPECT_EQ(device->getLastConnected(), 0);
}

//==============================================================================
TEST(BleUploadChunk, CarriesTheLow24BitsOfItsIndexBigEndian)
{
    // Used for both calls, so the second also checks that makeUploadChunk replaces the old content
    // and does not append to it.
    std::vector<uint8_t> record;
    const uint8_t bytes[] = {'a', 'b'};
    // 70000 is 0x011170, which gives the index bytes 01 11 70 after the leading 0x22.
    KalvostarBLEDevice::makeUploadChunk(70000, bytes, 2, record);
    EXPECT_EQ(record, (std::vector<uint8_t>{0x22, 0x01, 0x11, 0x70, 'a', 'b'}));
    // The top byte of 0x1234567 is dropped, leaving 23 45 67. With no data the record is just its
    // four-byte head.
    KalvostarBLEDevice::makeUploadChunk(0x1234567, bytes, 0, record);
    EXPECT_EQ(record, (std::vector<uint8_t>{0x22, 0x23, 0x45, 0x67}));
}

TEST_F(BleDevice, UploadSendsTheFileIn505ByteChunksWithProgress)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    passAcknowledgements();
    ProgressRecorder progress;

    struct Case
    {
        std::size_t size;
        std::vector<std::size_t> chunkRecords;
    };
    // Each record is four bytes longer than its data: 505 gives 509, and 506 leaves one byte for a
    // second record of 5. 1000 splits into 505 and 495, sent as 509 and 499. An empty file sends
    // no chunk and reports no progress.
    const Case cases[] = {{0, {}}, {505, {509}}, {506, {509, 5}}, {1000, {509, 499}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const auto bytes = fileBytes(c.size);
        ASSERT_EQ(device->setValueBinary("upload", startRecord(c.size, 1)), ReturnValue::Ok);
        // Taken after the start record, so the list below holds just what upload() writes.
        // `before` does the same for the recorder, which keeps the events of earlier rounds.
        const auto from = unit->writes().size();
        const auto before = progress.events().size();

        // Without a thread the upload runs on the test's own thread and returns when done, so the
        // results can be checked straight away.
        device->upload(uploadOf(bytes, 1), &progress, nullptr);

        std::vector<std::size_t> sent;
        for (const auto& w : writesSince(from))
            if (w.role == GattRole::Value)
            {
                // Chunks go out without a response; the acknowledgements are what paces them.
                EXPECT_FALSE(w.withResponse);
                sent.push_back(w.bytes.size());
            }
        EXPECT_EQ(sent, c.chunkRecords);
        if (c.size > 0)
        {
            EXPECT_EQ(unit->unit().receivedUpload().bytes, bytes);
        }

        const auto reported = progress.events();
        ASSERT_EQ(reported.size() - before, c.chunkRecords.size());
        for (std::size_t i = before; i < reported.size(); ++i)
        {
            EXPECT_EQ(reported[i].event, IKalvostarDeviceNotificationsListener::UploadProgress);
            EXPECT_EQ(reported[i].deviceType, IKalvostarDevice::NVH);
            EXPECT_TRUE(reported[i].ok);
            EXPECT_EQ(reported[i].name, "/firmware/nvh.bin");
            EXPECT_EQ(reported[i].size, c.size);
            // Progress is chunks done over chunks in all, not bytes: 1000 bytes report 0.5 and
            // then 1.0, although the second chunk is smaller.
            EXPECT_FLOAT_EQ(reported[i].progress,
                            static_cast<float>(i - before + 1) / static_cast<float>(c.chunkRecords.size()));
        }
    }
}

TEST_F(BleDevice, UploadWaitsForAnAcknowledgementEveryAckIntervalChunks)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    // With the unit's own acknowledgements off, the uploadTick() calls below are what moves the
    // upload on.
    unit->unit().setUploadAcknowledgements(false);

    struct Case
    {
        uint64_t ackInterval;
        std::size_t chunks;
        std::vector<std::size_t> holdsAfter; // chunks taken at each wait
    };
    // The wait follows each chunk whose index is a multiple of the interval, except index 0. At
    // interval 1 that is after indices 1 and 2, so 2 and 3 chunks are taken. At interval 100 it is
    // after indices 100 and 200, so 101 and 201, and the last of 202 goes without a wait.
    const Case cases[] = {{1, 3, {2, 3}}, {100, 202, {101, 201}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ackInterval);
        // The smallest file with that many chunks: the last carries a single byte. Three chunks
        // are 505 * 2 + 1 = 1011 bytes.
        const auto bytes = fileBytes(KalvostarBLEDevice::uploadChunkBytes * (c.chunks - 1) + 1);
        ASSERT_EQ(device->setValueBinary("upload", startRecord(bytes.size(), c.ackInterval)), ReturnValue::Ok);
        UploadThread thread([&](juce::Thread* t) { device->upload(uploadOf(bytes, c.ackInterval), nullptr, t); });
        thread.startThread();

        for (const auto taken : c.holdsAfter)
        {
            ASSERT_TRUE(eventually([&] { return chunksTaken() == taken; }));
            // Gives a chunk sent too early the time to arrive, in real time, before the count is
            // checked again.
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(chunksTaken(), taken) << "sent on without an acknowledgement";
            device->uploadTick();
        }
        ASSERT_TRUE(thread.waitForThreadToExit(static_cast<int>(patience / 1ms)));
        EXPECT_EQ(chunksTaken(), c.chunks);
        EXPECT_TRUE(unit->unit().receivedUpload().complete);
    }
}

TEST_F(BleDevice, AMissingAcknowledgementTimesOutAndTheUploadGoesOn)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    unit->unit().setUploadAcknowledgements(false);
    device->setAcknowledgementTimeout(100ms);
    // Declared before the thread, as are the bytes and the recorder, so that they outlive it.
    norvik::testing::CapturingLogger log;

    const auto bytes = fileBytes(3 * KalvostarBLEDevice::uploadChunkBytes);
    ASSERT_EQ(device->setValueBinary("upload", startRecord(bytes.size(), 1)), ReturnValue::Ok);
    ProgressRecorder progress;
    UploadThread thread([&](juce::Thread* t) { device->upload(uploadOf(bytes, 1), &progress, t); });
    thread.startThread();
    ASSERT_TRUE(thread.waitForThreadToExit(static_cast<int>(patience / 1ms)));

    EXPECT_EQ(unit->unit().receivedUpload().bytes, bytes);
    EXPECT_EQ(progress.events().size(), 3u);
    const std::string timedOut = "BLE upload to " + unit->address() + ": no acknowledgement within 100 ms, sending on";
    // Three chunks at interval 1 wait after the second and the third, hence two timeouts. The file
    // still arrives whole, and each chunk is reported.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), timedOut), 2);
}

TEST_F(BleDevice, AUnitThatVanishesEndsTheUploadWithAFailure)
{
    struct Case
    {
        const char* name;
        bool failChunkWrites;
        float progress;
    };
    // Waiting for the acknowledgement after chunk 1, or resending chunk 0.
    const Case cases[] = {{"waiting", false, 2.0f / 3.0f}, {"resending", true, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round needs a new unit, since the round before took its own out of range.
        // Advertising at once lets the existing device object find it before connect().
        unit = inRange("SN7");
        stack.radio->advertiseNow();
        ASSERT_EQ(device->connect(), ReturnValue::Ok);
        unit->unit().setUploadAcknowledgements(false);
        norvik::testing::CapturingLogger log;
        ProgressRecorder progress;

        const auto bytes = fileBytes(3 * KalvostarBLEDevice::uploadChunkBytes);
        ASSERT_EQ(device->setValueBinary("upload", startRecord(bytes.size(), 1)), ReturnValue::Ok);
        // Held only after the start record has gone through, so that the first chunk is what gets
        // stopped.
        if (c.failChunkWrites)
            unit->holdRequests(true);
        UploadThread thread([&](juce::Thread* t) { device->upload(uploadOf(bytes, 1), &progress, t); });
        thread.startThread();
        if (c.failChunkWrites)
        {
            ASSERT_TRUE(eventually([&] { return chunksTaken() == 0 && unit->requestsHeld() == 1; }));
            // Armed while chunk 0 is still held, so it cannot be taken first. The count is large
            // enough to outlast the resends until the unit vanishes.
            unit->failWrites(GattRole::Value, 1'000'000);
            unit->holdRequests(false);
            // More than 20 recorded writes show that the upload is resending the chunk and has not
            // given up at the first failure.
            ASSERT_TRUE(eventually([&] { return unit->writes().size() > 20; }));
        }
        else
        {
            ASSERT_TRUE(eventually([&] { return chunksTaken() == 2; }));
        }

        stack.radio->takeOutOfRange(unit);
        ASSERT_TRUE(thread.waitForThreadToExit(static_cast<int>(patience / 1ms)));

        const auto reported = progress.events();
        // Must stop the test here, as back() on an empty list is undefined.
        ASSERT_FALSE(reported.empty());
        EXPECT_FALSE(reported.back().ok);
        EXPECT_EQ(reported.back().event, IKalvostarDeviceNotificationsListener::UploadProgress);
        EXPECT_FLOAT_EQ(reported.back().progress, c.progress);
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                            "BLE upload of /firmware/nvh.bin to " + unit->address() + " failed: the unit is gone"),
                  log.lines.end());
    }
}

TEST_F(BleDevice, AnUploadAskedToStopWhileWaitingEndsWithoutAFailure)
{
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    unit->unit().setUploadAcknowledgements(false);
    ProgressRecorder progress;
    const auto bytes = fileBytes(3 * KalvostarBLEDevice::uploadChunkBytes);
    ASSERT_EQ(device->setValueBinary("upload", startRecord(bytes.size(), 1)), ReturnValue::Ok);

    UploadThread thread([&](juce::Thread* t) { device->upload(uploadOf(bytes, 1), &progress, t); });
    thread.startThread();
    // Two chunks taken means the upload is at its first wait, so the stop meets it there and not
    // between chunks.
    ASSERT_TRUE(eventually([&] { return chunksTaken() == 2; }));
    thread.stop();

    // stop() has joined the thread, so the count is final: ending the wait this way did not let
    // the third chunk out.
    EXPECT_EQ(chunksTaken(), 2u);
    for (const auto& e : progress.events())
        EXPECT_TRUE(e.ok);
}
