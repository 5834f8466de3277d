// The daemon's backend through the facade, against the stand-in daemon on a
// private bus: discovery, the lost time-out, the GATT calls reaching the
// simulated unit, links that end from the far side, errors and time-outs.

#include "BlueZTestBench.h"

#include "ble/GattIdentifiers.h"

#include "SimpleBLE/Safe.h"

#include <future>
#include <thread>

using namespace bletest;
using SimpleBLE::Safe::Adapter;
using SimpleBLE::Safe::Peripheral;
namespace gatt = norvik::kalvostar::gatt;

namespace
{

// What the facade's callbacks told, with the thread they ran on.
struct Heard
{
    // The values are copied when the callback runs. Peripheral handles share their state, so
    // asking the handle later could give a newer signal strength.
    struct Sighting
    {
        std::string name;
        std::string address;
        std::optional<int16_t> rssi;
    };

    // Guards the members below, which library threads write while the test thread waits on
    // `changed`.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Sighting> found;
    std::vector<Sighting> updated;
    std::vector<std::string> payloads;
    // The peripheral of the latest sighting, found or updated. It is optional because a Peripheral
    // cannot be made without a backend object.
    std::optional<Peripheral> peripheral;
    int connects = 0;
    int disconnects = 0;
    std::vector<std::thread::id> threads;

    // `list` is `found` or `updated` of this same object, so the lock covers it too. A missing
    // name or address is stored as an empty string, a missing strength stays missing.
    void sighted(std::vector<Sighting>& list, Peripheral p)
    {
        const std::lock_guard lock(mutex);
        list.push_back({p.identifier().value_or(""), p.address().value_or(""), p.rssi()});
        peripheral = p;
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }

    // `which` is `connects` or `disconnects`, passed by reference so that one function serves both
    // callbacks.
    void count(int& which)
    {
        const std::lock_guard lock(mutex);
        ++which;
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }

    void payload(const std::string& bytes)
    {
        const std::lock_guard lock(mutex);
        payloads.push_back(bytes);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }

    // Forgets the peripheral and the link callbacks counted, for a new round.
    void reset()
    {
        const std::lock_guard lock(mutex);
        // The sighting lists, payloads and thread ids are kept, so their sizes count over the
        // whole test and not over one round.
        peripheral.reset();
        connects = disconnects = 0;
    }

    template <typename Condition>
    bool waitUntil(Condition condition)
    {
        // The condition runs with the lock held: it may read the members directly but must not
        // lock `mutex` again. The result is false when patience runs out first.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, condition);
    }
};

// A stand-in daemon with one simulated headphones unit in range, and the
// facade's adapter listening to it.
class BlueZBackendTest : public ::testing::Test
{
protected:
    // The settings let the derived fixtures change the time-outs and nothing else.
    explicit BlueZBackendTest(BlueZSettings settings = {}) : stack(std::move(settings)) {}

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs without a bus.
        ASSERT_FALSE(stack.bus.address().empty()) << "dbus-daemon did not start";
        // The name and the strength of -61 are what the scan test expects to hear back.
        air = stack.radio->bringInRange(stack.unit("BZ-1"), BleFace{"NORVIK NVH data", "", int16_t{-61}, true});
        ASSERT_TRUE(Adapter::bluetooth_enabled());
        auto adapters = Adapter::get_adapters();
        ASSERT_TRUE(adapters.has_value());
        ASSERT_EQ(adapters->size(), 1u);
        adapter = adapters->front();
        adapter->set_callback_on_scan_found([this](Peripheral p) { heard.sighted(heard.found, p); });
        adapter->set_callback_on_scan_updated([this](Peripheral p) { heard.sighted(heard.updated, p); });
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped early, and then there may be no adapter yet.
        if (adapter)
            adapter->scan_stop();
    }

    // Scans until the unit is found and hands out its peripheral, callbacks set.
    Peripheral discovered()
    {
        // ASSERT macros need a function that returns void, so this helper uses EXPECT.
        EXPECT_TRUE(adapter->scan_start());
        stack.radio->advertiseNow();
        EXPECT_TRUE(heard.waitUntil([&] { return heard.peripheral.has_value(); }));
        // A copy of the handle shares the peripheral's state, so callbacks set on it stay in force
        // for the test's other copies.
        auto p = *heard.peripheral;
        p.set_callback_on_connected([this] { heard.count(heard.connects); });
        p.set_callback_on_disconnected([this] { heard.count(heard.disconnects); });
        return p;
    }

    Peripheral connected()
    {
        // The callbacks are in place before the connect, so the connected callback of this link is
        // counted.
        auto p = discovered();
        EXPECT_TRUE(p.connect());
        return p;
    }

    bool subscribe(Peripheral& p)
    {
        return p.notify(gatt::serviceUuid(), gatt::notifyCharacteristicUuid(),
                        [this](SimpleBLE::ByteArray bytes) { heard.payload(bytes); });
    }

    // Outlives the stack: callbacks may come until the backend is gone.
    Heard heard;
    BlueZStack stack;
    std::shared_ptr<BleUnit> air;
    std::optional<Adapter> adapter;
};

// Calls time out after 300 ms while a connect still has 15 s, so just the withheld call runs into
// its limit.
class BlueZBackendShortCallTimeOut : public BlueZBackendTest
{
protected:
    BlueZBackendShortCallTimeOut() : BlueZBackendTest(BlueZSettings{{}, 300ms, 15s}) {}
};

// The reverse of the fixture above: the connect has 300 ms and other calls have 15 s.
class BlueZBackendShortConnectTimeOut : public BlueZBackendTest
{
protected:
    BlueZBackendShortConnectTimeOut() : BlueZBackendTest(BlueZSettings{{}, 15s, 300ms}) {}
};

// Both limits are 120 s, far beyond the 10 s of patience. A call that ends within patience
// therefore cannot have ended by its time-out.
class BlueZBackendLongTimeOut : public BlueZBackendTest
{
protected:
    BlueZBackendLongTimeOut() : BlueZBackendTest(BlueZSettings{{}, 120s, 120s}) {}
};

} // namespace

TEST_F(BlueZBackendTest, AScanFindsTheUnitWithItsNameAddressAndRssiThenUpdatesIt)
{
    ASSERT_TRUE(adapter->scan_start());
    EXPECT_EQ(adapter->scan_is_active(), true);
    // The discovery filter must ask the daemon for low energy devices.
    EXPECT_EQ(stack.standIn->discoveryTransport(), "le");
    EXPECT_TRUE(stack.standIn->discovering());

    stack.radio->advertiseNow();
    ASSERT_TRUE(heard.waitUntil([&] { return !heard.found.empty(); }));
    EXPECT_EQ(heard.found.front().name, "NORVIK NVH data");
    EXPECT_EQ(heard.found.front().address, air->address());
    EXPECT_EQ(heard.found.front().rssi, int16_t{-61});

    air->setRssi(-40);
    stack.radio->advertiseNow();
    // Updates with the old strength may come first, so the wait looks at the newest one and goes
    // on until it shows -40.
    ASSERT_TRUE(heard.waitUntil([&] { return !heard.updated.empty() && heard.updated.back().rssi == int16_t{-40}; }));
    EXPECT_EQ(heard.found.size(), 1u) << "seen again in the same scan is an update";

    // A new scan reports the device the daemon knows as found again.
    ASSERT_TRUE(adapter->scan_stop());
    EXPECT_FALSE(stack.standIn->discovering());
    ASSERT_TRUE(adapter->scan_start());
    // No advertisement is sent after the restart: the device the daemon already knows is enough
    // for the second found report.
    ASSERT_TRUE(heard.waitUntil([&] { return heard.found.size() == 2; }));

    // Callbacks have to come from a library thread. One run on the caller's thread could deadlock
    // a caller that holds a lock its callback needs.
    const auto testThread = std::this_thread::get_id();
    for (const auto& thread : heard.threads)
        EXPECT_NE(thread, testThread);
}

// Runs the detector on the daemon's backend with a manual clock, so the time-out is tested without
// real waiting.
TEST(BlueZBackendDetector, AUnitUnseenPastTheLostTimeOutIsLost)
{
    norvik::testing::ManualClock clock;
    BlueZStack stack;
    DetectorEvents events;
    const auto air = stack.radio->bringInRange(stack.unit("BZ-LOST"));
    BLEDetector detector(&events, BLEDetector::defaultLostTimeoutMs, clock);
    ASSERT_EQ(detector.init(), ReturnValue::Ok);
    ASSERT_EQ(detector.scanStart(), ReturnValue::Ok);
    stack.radio->advertiseNow();
    ASSERT_TRUE(events.waitFor(DetectorEvents::Kind::Found, 1));
    const auto device = events.of(DetectorEvents::Kind::Found).front();
    EXPECT_EQ(device->getBleAddress(), air->address());
    EXPECT_EQ(device->deviceType, IKalvostarDevice::NVH);

    // Seen again 10 s later: the time-out counts from there.
    clock.advance(10s);
    stack.radio->advertiseNow();
    // The sighting must reach the detector while the clock still stands at 10 s. Moving the clock
    // earlier would date it too late.
    stack.settle();
    // Now 25 s after the first sighting but exactly 15 s after the second, which is not yet over
    // the limit.
    clock.advance(15s);
    detector.runTurn();
    EXPECT_TRUE(events.of(DetectorEvents::Kind::Lost).empty());

    air->setAdvertising(false);
    // One millisecond more makes 15001 ms since the last sighting, and the unit is lost.
    clock.advance(1ms);
    detector.runTurn();
    ASSERT_TRUE(events.waitFor(DetectorEvents::Kind::Lost, 1));
    EXPECT_EQ(events.of(DetectorEvents::Kind::Lost).front(), device);
}

// Takes one link through its whole life and checks each step on both sides: what the facade
// returns and what the simulated unit saw.
TEST_F(BlueZBackendTest, ConnectReadWriteNotifyAndUnsubscribeReachTheUnit)
{
    auto p = discovered();
    ASSERT_TRUE(p.connect());
    EXPECT_EQ(heard.connects, 1) << "the connected callback has run when connect returns";
    EXPECT_EQ(p.is_connected(), true);
    EXPECT_TRUE(air->linked());

    // A name written with response, then its value read.
    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "serial_no"));
    // The name written to the request characteristic selects what the value characteristic then
    // reads or writes, so the order of the two calls matters.
    EXPECT_EQ(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()), "BZ-1");

    // Values with a zero byte in them, written with and without response.
    const std::string withZero("4\0"
                               "8",
                               3);
    // The string is built with an explicit length of 3. Without it, it would end at the zero byte
    // and hold just "4", and the comparison below would prove nothing about zero bytes.
    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "gain"));
    ASSERT_TRUE(p.write_command(gatt::serviceUuid(), gatt::valueCharacteristicUuid(), withZero));
    EXPECT_EQ(air->unit().value("gain"), withZero);
    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::valueCharacteristicUuid(), "52"));
    EXPECT_EQ(air->unit().value("gain"), "52");
    const auto writes = air->writes();
    // The index size() - 2 is unsigned and would wrap round to a huge number with fewer than two
    // writes.
    ASSERT_GE(writes.size(), 2u);
    // The last two writes are the command with the zero byte and then the request with "52", so
    // the flags must come in that order.
    EXPECT_FALSE(writes[writes.size() - 2].withResponse);
    EXPECT_TRUE(writes.back().withResponse);

    ASSERT_TRUE(subscribe(p));
    air->unit().notifyKeyValue("mute", "1");
    ASSERT_TRUE(heard.waitUntil([&] { return !heard.payloads.empty(); }));
    // The escape ends before the m, which is no hex digit. The payload is thus one byte 0x06
    // followed by mute=1, seven bytes in all.
    EXPECT_EQ(heard.payloads.front(), "\x06mute=1");

    ASSERT_TRUE(p.unsubscribe(gatt::serviceUuid(), gatt::notifyCharacteristicUuid()));
    air->unit().notifyKeyValue("mute", "0");
    // Gives a notification that was wrongly passed on the time to arrive; without this the count
    // could be read too early.
    stack.settle();
    EXPECT_EQ(heard.payloads.size(), 1u) << "nothing after unsubscribe";

    ASSERT_TRUE(p.disconnect());
    EXPECT_FALSE(air->linked());
    EXPECT_EQ(p.is_connected(), false);
    // The disconnected callback may still be on its way when disconnect returns, so the count is
    // read after settling.
    stack.settle();
    EXPECT_EQ(heard.disconnects, 1);

    const auto testThread = std::this_thread::get_id();
    for (const auto& thread : heard.threads)
        EXPECT_NE(thread, testThread);
}

// The device is known here but not linked. Reads, writes and subscriptions must fail at the facade
// with a missing value or false.
TEST_F(BlueZBackendTest, AGattCallWithoutALinkFails)
{
    auto p = discovered();
    EXPECT_FALSE(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()).has_value());
    EXPECT_FALSE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "serial_no"));
    EXPECT_FALSE(subscribe(p));
    ASSERT_TRUE(p.connect());
    // The link is up at this point, so the failure comes from the unknown characteristic and not
    // from a missing link.
    EXPECT_FALSE(p.read(gatt::serviceUuid(), "00000000-0000-4000-8000-000000000000").has_value())
        << "a characteristic the unit does not have";
}

// Whether the unit drops the link or the daemon removes the device, the user hears of it exactly
// once.
TEST_F(BlueZBackendTest, ALinkEndedFromTheFarSideGivesOneDisconnectedCallback)
{
    struct Case
    {
        const char* what;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"the unit drops the link", [this] { air->dropLink(); }},
        {"the daemon forgets the device", [this] { stack.standIn->removeDevice(air->address()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Ends the last round's scan, so that discovered() starts a new one in which the unit is
        // reported again.
        adapter->scan_stop();
        // Without this, discovered() would return at once with the peripheral of the round before,
        // and the counts would not start from 0.
        heard.reset();
        auto p = connected();
        ASSERT_EQ(heard.connects, 1);
        ASSERT_TRUE(subscribe(p));

        c.end();
        ASSERT_TRUE(heard.waitUntil([&] { return heard.disconnects == 1; }));
        EXPECT_EQ(p.is_connected(), false);
        EXPECT_FALSE(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()).has_value());
        // A second disconnected callback could follow the first closely; settling lets it arrive
        // before the count is checked.
        stack.settle();
        EXPECT_EQ(heard.disconnects, 1) << "told once";
    }
}

// Each daemon method fails once and is then repeated. The first call must report the failure, and
// the second must succeed, so an error leaves nothing behind that blocks a retry.
TEST_F(BlueZBackendTest, ErrorsFromTheDaemonAreFailures)
{
    struct Case
    {
        const char* method;
        std::function<bool(Peripheral&)> call; // true: the call succeeded
    };
    // The order matters: the StartNotify entry leaves the subscription that the StopNotify entry
    // ends, and Disconnect comes last because it takes the link away.
    const Case cases[] = {
        {"Connect", [](Peripheral& p) { return p.connect(); }},
        {"ReadValue",
         [](Peripheral& p)
         {
             // The write selects the value to read. It is a WriteValue call and so does not use up
             // the armed ReadValue failure.
             return p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "serial_no") &&
                    p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()).has_value();
         }},
        {"WriteValue", [](Peripheral& p)
         { return p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "serial_no"); }},
        {"WriteValue",
         [](Peripheral& p) { return p.write_command(gatt::serviceUuid(), gatt::valueCharacteristicUuid(), "1"); }},
        {"StartNotify", [this](Peripheral& p) { return subscribe(p); }},
        {"StopNotify",
         [](Peripheral& p) { return p.unsubscribe(gatt::serviceUuid(), gatt::notifyCharacteristicUuid()); }},
        {"Disconnect", [](Peripheral& p) { return p.disconnect(); }},
    };
    auto p = discovered();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        // The Connect entry has to start without a link. For later entries the link may be up
        // already, and connecting again must still report success.
        if (std::string(c.method) != "Connect")
        {
            ASSERT_TRUE(p.connect());
        }
        stack.standIn->failNext(c.method, 1, "org.bluez.Error.Failed");
        EXPECT_FALSE(c.call(p));
        // The next one goes through.
        EXPECT_TRUE(c.call(p));
    }
}

// Starting a scan takes two daemon calls, and an error in either must make the start fail.
TEST_F(BlueZBackendTest, ErrorsWhenStartingDiscoveryAreFailures)
{
    for (const char* method : {"SetDiscoveryFilter", "StartDiscovery"})
    {
        SCOPED_TRACE(method);
        stack.standIn->failNext(method, 1, "org.bluez.Error.NotReady");
        EXPECT_FALSE(adapter->scan_start());
        // A failed start must not leave the adapter claiming to scan, or the state would no longer
        // match the daemon's.
        EXPECT_EQ(adapter->scan_is_active(), false);
        EXPECT_TRUE(adapter->scan_start());
        // Stops again, so the next method is also tested from an idle adapter.
        EXPECT_TRUE(adapter->scan_stop());
    }
}

TEST_F(BlueZBackendShortCallTimeOut, AnUnansweredCallTimesOutAsAFailure)
{
    auto p = connected();
    // The daemon takes the next ReadValue but does not answer it. The write that follows is
    // another method and is answered as usual.
    stack.standIn->withholdNext("ReadValue");
    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "serial_no"));
    EXPECT_FALSE(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()).has_value());
    EXPECT_EQ(stack.standIn->withheldCalls(), 1);
    // The name written before is still selected, so the read can be repeated without writing it
    // again.
    EXPECT_EQ(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()), "BZ-1") << "the link is still usable";
}

TEST_F(BlueZBackendShortConnectTimeOut, AnUnansweredConnectTimesOutAsAFailure)
{
    auto p = discovered();
    stack.standIn->withholdNext("Connect");
    EXPECT_FALSE(p.connect());
    EXPECT_EQ(stack.standIn->withheldCalls(), 1);
    EXPECT_EQ(p.is_connected(), false);
    // The connected callback belongs to a link that came up; a connect that timed out must not run
    // it.
    EXPECT_EQ(heard.connects, 0);
}

// Removing a device while a call to it is unanswered must end that call as a failure instead of
// leaving the caller to wait for the time-out.
TEST_F(BlueZBackendLongTimeOut, ADeviceRemovedMidCallLeavesNoCallerWaiting)
{
    struct Case
    {
        const char* method;
        // False for Connect, which has to be the call that is held back and so needs a peripheral
        // without a link.
        bool connectFirst;
        std::function<bool(Peripheral&)> call;
    };
    const Case cases[] = {
        {"ReadValue", true,
         [](Peripheral& p) { return p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()).has_value(); }},
        {"Connect", false, [](Peripheral& p) { return p.connect(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method);
        adapter->scan_stop();
        heard.reset();
        auto p = discovered();
        if (c.connectFirst)
        {
            ASSERT_TRUE(p.connect());
        }
        // The count runs on over the rounds, so each round waits for one more than it found at its
        // start.
        const int withheldBefore = stack.standIn->withheldCalls();
        stack.standIn->withholdNext(c.method);
        // The call blocks, so it needs its own thread. With a deferred launch it would not start
        // before get().
        auto call = std::async(std::launch::async, [&] { return c.call(p); });
        // Makes sure the daemon already holds the call; otherwise the device could be gone before
        // the call was made, which is another case.
        ASSERT_TRUE(stack.standIn->waitForWithheld(withheldBefore + 1, patience));

        stack.standIn->removeDevice(air->address());
        // Patience is 10 s and the time-outs are 120 s, so a result in time shows that the removal
        // ended the call.
        ASSERT_EQ(call.wait_for(patience), std::future_status::ready);
        EXPECT_FALSE(call.get());
    }
}

TEST_F(BlueZBackendTest, TheRadioSwitchIsTheAdaptersPower)
{
    stack.standIn->setPowered(false);
    // The power change reaches the backend over the bus, so it is read after settling.
    stack.settle();
    EXPECT_FALSE(Adapter::bluetooth_enabled());
    stack.standIn->setPowered(true);
    stack.settle();
    EXPECT_TRUE(Adapter::bluetooth_enabled());
}

// (A bus that cannot be reached takes the same path; the bus library leaks
// its connection object then, so the sanitizer run leaves that case out.)
TEST(BlueZBackendWithoutDaemon, NoDaemonOnTheBusMeansNoRadio)
{
    norvik::testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    // Used directly and not installed behind the facade. The 300 ms limits keep the test short
    // should a call go unanswered.
    BlueZBackend backend(BlueZSettings{bus.address(), 300ms, 300ms});
    EXPECT_FALSE(backend.bluetooth_enabled());
    const auto adapters = backend.get_adapters();
    // An empty list is an answer and means no adapters; a missing value would mean that the stack
    // could not be asked.
    ASSERT_TRUE(adapters.has_value());
    EXPECT_TRUE(adapters->empty());
}
