/*
 * Drives the simulated radio as a central would: scanning, linking, subscribing, uploading a file
 * and reading a value. The fixture brings one unit into range on a radio with a zero interval, so
 * tests decide when it advertises. Callbacks arrive on other threads, so tests call advertiseNow
 * or flush, or wait on a condition, before checking what was heard.
 */
#include "sim/BleRadio.h"
#include "sim/MakerGatt.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace norvik::sim;
using namespace std::chrono_literals;

namespace
{

// A central that records what the radio tells it, and on which thread.
class RecordingCentral : public BleCentral
{
public:
    void linkUp() override { add("up"); }
    void linkDown() override { add("down"); }
    void notified(const std::string&, const std::string& payload) override { add(payload); }

    std::vector<std::string> heard() const
    {
        const std::lock_guard lock(mutex);
        return events;
    }
    std::thread::id lastThread() const
    {
        const std::lock_guard lock(mutex);
        return thread;
    }

private:
    void add(const std::string& event)
    {
        // Called on the radio's link thread while the test thread may be reading.
        const std::lock_guard lock(mutex);
        events.push_back(event);
        thread = std::this_thread::get_id();
    }

    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id thread;
};

class BleRadioTest : public ::testing::Test
{
protected:
    std::shared_ptr<SimulatedUnit> makeUnit()
    {
        UnitConfig config;
        config.serialNumber = "SN9";
        return std::make_shared<SimulatedUnit>(config);
    }

    bool write(const std::string& characteristic, const std::string& bytes)
    {
        return unit->write(*central, gatt.service, characteristic, bytes, false);
    }

    std::string uploadStart(uint32_t size, uint16_t ack)
    {
        // Built byte by byte because a string literal would end at the first zero. Size takes
        // three bytes and the interval two, high byte first: size 10 and interval 2 give 11 00 00
        // 0A 00 02, then the file name.
        return std::string{0x11,
                           static_cast<char>(size >> 16),
                           static_cast<char>(size >> 8),
                           static_cast<char>(size),
                           static_cast<char>(ack >> 8),
                           static_cast<char>(ack)} +
               "test.bin";
    }

    std::string chunk(uint32_t index, const std::string& bytes)
    {
        // The index takes three bytes, high byte first, so chunk 3 starts 22 00 00 03.
        return std::string{0x22, static_cast<char>(index >> 16), static_cast<char>(index >> 8),
                           static_cast<char>(index)} +
               bytes;
    }

    GattLayout gatt = makerGattLayout();
    // Declared after the layout it copies and before the unit it creates, as members are
    // initialised in this order.
    BleRadio radio{gatt, 0ms};
    std::shared_ptr<BleUnit> unit = radio.bringInRange(makeUnit());
    std::shared_ptr<RecordingCentral> central = std::make_shared<RecordingCentral>();
};

} // namespace

TEST_F(BleRadioTest, AdvertisesItsFaceUntilOutOfRange)
{
    // Filled on the scan thread without a lock of its own; advertiseNow returns only after
    // delivery, so reading it afterwards is ordered.
    std::vector<BleAdvertisement> heard;
    const auto scan = radio.startScan([&](const BleAdvertisement& a) { heard.push_back(a); });
    ASSERT_TRUE(scan.has_value());
    radio.advertiseNow();
    unit->setRssi(std::nullopt);
    unit->setName("Kalvostar NVR");
    radio.advertiseNow();
    radio.takeOutOfRange(unit);
    // Three rounds but two advertisements expected: this one finds the unit gone.
    radio.advertiseNow();
    radio.stopScan(*scan);

    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].name, "NORVIK NVH data");
    EXPECT_EQ(heard[0].address, unit->unit().value("mac_ble_adv"));
    EXPECT_EQ(heard[0].rssi, int16_t{-58});
    EXPECT_EQ(heard[1].name, "Kalvostar NVR");
    EXPECT_EQ(heard[1].rssi, std::nullopt);
}

TEST_F(BleRadioTest, AdvertisesOnItsOwnAtTheInterval)
{
    std::mutex mutex;
    std::condition_variable heard;
    int count = 0;
    const auto scan = radio.startScan(
        [&](const BleAdvertisement&)
        {
            const std::lock_guard lock(mutex);
            ++count;
            heard.notify_all();
        });
    radio.setAdvertisingInterval(5ms);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(heard.wait_for(lock, 10s, [&] { return count >= 3; }));
    // The sink needs this mutex, so holding it into advertiseNow below would block the scan thread
    // and the test with it.
    lock.unlock();
    radio.stopScan(*scan);
    // A round under way may still reach the sink; the next one ends after it.
    radio.advertiseNow();
}

TEST_F(BleRadioTest, ScanStartsFailWithBluetoothOffOrOnRequest)
{
    radio.setBluetoothEnabled(false);
    EXPECT_FALSE(radio.startScan([](const BleAdvertisement&) {}));
    radio.setBluetoothEnabled(true);
    // Covers exactly one start: the next fails and the one after succeeds.
    radio.failScanStarts(1);
    EXPECT_FALSE(radio.startScan([](const BleAdvertisement&) {}));
    EXPECT_TRUE(radio.startScan([](const BleAdvertisement&) {}));
}

TEST_F(BleRadioTest, LinkEventsAndSubscribedNotificationsComeOnTheLinkThread)
{
    ASSERT_TRUE(unit->connect(central));
    EXPECT_EQ(central->heard(), std::vector<std::string>{"up"}) << "told before connect returned";
    EXPECT_NE(central->lastThread(), std::this_thread::get_id());

    auto other = std::make_shared<RecordingCentral>();
    EXPECT_FALSE(unit->connect(other)) << "one central at a time";

    // Sent before the subscription, so -40 must be missing from what the central heard.
    unit->unit().notifyRssi(-40);
    ASSERT_TRUE(unit->subscribe(*central, gatt.service, gatt.notify));
    unit->unit().notifyRssi(-41);
    unit->dropLink();
    // The notification and linkDown are only queued so far; without this the comparison would race
    // the link thread.
    radio.flush();
    EXPECT_EQ(central->heard(), (std::vector<std::string>{"up", "sstatus_uwb_rssi -41", "down"}));

    unit->refuseConnects(1);
    EXPECT_FALSE(unit->connect(central));
    EXPECT_TRUE(unit->connect(central));
    // Also breaks the link just made, so the last connect fails because of range, not because the
    // central is still linked.
    radio.takeOutOfRange(unit);
    EXPECT_FALSE(unit->connect(central));
}

TEST_F(BleRadioTest, UploadedFileIsAcknowledgedEveryIntervalAndOnCompletion)
{
    ASSERT_TRUE(unit->connect(central));
    ASSERT_TRUE(unit->subscribe(*central, gatt.service, gatt.notify));
    ASSERT_TRUE(unit->write(*central, gatt.service, gatt.request, "upload", true));

    // Ten bytes are announced, which five chunks of two bytes fill.
    ASSERT_TRUE(write(gatt.value, uploadStart(10, 2)));
    // Chunk 3 comes first in place of 2 and is dropped, though its write still succeeds; it is
    // sent again after 2.
    for (uint32_t i : {0u, 1u, 3u, 2u, 3u, 4u})
        ASSERT_TRUE(write(gatt.value, chunk(i, "ab")));
    radio.flush();

    const auto upload = unit->unit().receivedUpload();
    EXPECT_EQ(upload.name, "test.bin");
    EXPECT_EQ(upload.ackInterval, 2);
    EXPECT_EQ(upload.chunkIndices, (std::vector<uint32_t>{0, 1, 2, 3, 4})) << "a chunk out of turn is dropped";
    EXPECT_EQ(upload.bytes, "ababababab");
    EXPECT_TRUE(upload.complete);
    EXPECT_EQ(central->heard(), (std::vector<std::string>{"up", "supload_tick", "supload_success"}));
}

TEST_F(BleRadioTest, RequestsWaitWhileHeld)
{
    ASSERT_TRUE(unit->connect(central));
    unit->holdRequests(true);
    std::optional<std::string> answer;
    // A held request blocks its caller, so it needs a thread of its own while the test releases
    // it.
    std::thread reader(
        [&]
        {
            unit->write(*central, gatt.service, gatt.request, "serial_no", true);
            answer = unit->read(*central, gatt.service, gatt.value);
        });
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Waits until the write is really blocked. The count is 1 because the read cannot begin before
    // the write returns.
    while (unit->requestsHeld() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(unit->requestsHeld(), 1);
    unit->holdRequests(false);
    // Joining before the check also makes the answer written by the reader visible here.
    reader.join();
    EXPECT_EQ(answer, "SN9");
}
