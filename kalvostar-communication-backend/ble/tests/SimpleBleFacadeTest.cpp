// The facade over the simulated stack: what the transport and the detector
// rely on, and that nothing throws through it.

#include "BleTestBench.h"

#include "ble/GattIdentifiers.h"

#include <cstdlib>
#include <map>
#include <thread>

using namespace bletest;
namespace gatt = norvik::kalvostar::gatt;
using SimpleBLE::Safe::Adapter;
using SimpleBLE::Safe::Peripheral;

namespace
{

// One adapter scanning the stack, keeping what it reports.
struct Scanner
{
    // Both callbacks go in before the scan starts, so the first sighting is not missed. They
    // capture a raw this; the mutex member keeps a Scanner from being copied or moved, so that
    // pointer stays valid.
    Scanner()
    {
        adapter.set_callback_on_scan_found([this](Peripheral p) { record(p, true); });
        adapter.set_callback_on_scan_updated([this](Peripheral p) { record(p, false); });
        EXPECT_TRUE(adapter.scan_start());
    }

    // Ends the scan and then swaps in empty callbacks, because the old ones point at members that
    // are about to be destroyed.
    ~Scanner()
    {
        adapter.scan_stop();
        adapter.set_callback_on_scan_found({});
        adapter.set_callback_on_scan_updated({});
    }

    void record(Peripheral p, bool found)
    {
        const std::lock_guard lock(mutex);
        reports.push_back({p.address().value_or(""), found, std::this_thread::get_id()});
        // emplace keeps the first handle stored for an address. A later report of the same unit
        // adds to reports but leaves this map as it is.
        peripherals.emplace(p.address().value_or(""), p);
    }

    // Hands out a copy of the stored handle. An address that was not reported makes at() throw
    // std::out_of_range, which ends the test as a failure.
    Peripheral peripheral(const std::string& address)
    {
        const std::lock_guard lock(mutex);
        return peripherals.at(address);
    }

    struct Report
    {
        std::string address;
        bool found;
        std::thread::id thread;
    };

    // Needs a stack with at least one adapter to exist already: value() throws on an empty
    // optional, and front() on an empty list is undefined.
    Adapter adapter = Adapter::get_adapters().value().front();
    std::mutex mutex;
    std::vector<Report> reports;
    std::map<std::string, Peripheral> peripherals;
};

class SimpleBleFacade : public ::testing::Test
{
protected:
    SimulatedStack stack;
    // Declared after stack because its initializer uses stack; members are built in declaration
    // order.
    std::shared_ptr<BleUnit> unit = stack.radio->bringInRange(stack.unit("SN1"));
};

} // namespace

TEST(SimpleBleChoice, WithoutAStackBluetoothIsOffAndThereIsNoAdapter)
{
    // The simulated stack before its radio is in place, whatever this machine's bus holds.
    ::setenv("NORVIK_BLE_BACKEND", "simulated", 1);
    // The replaced backend is kept and put back at the end, so that later tests do not run without
    // one.
    const auto previous = SimpleBLE::Backends::replace(nullptr);
    EXPECT_FALSE(Adapter::bluetooth_enabled());
    // The fallback list holds one element, so an empty optional would give size 1 and fail. What
    // passes is a list that is present and has no entries.
    EXPECT_EQ(Adapter::get_adapters().value_or(std::vector<Adapter>{Adapter(nullptr)}).size(), 0u);
    SimpleBLE::Backends::replace(previous);
}

// Runs choose_stack over a table of requests. The exact names "bluez" and "simulated" settle the
// choice alone; null, empty or other text falls back to the daemon probe. "BlueZ" without a daemon
// gives "simulated", which shows that case matters.
TEST(SimpleBleChoice, TheVariableNamesTheStackElseTheDaemonsPresenceDoes)
{
    struct Case
    {
        const char* asked;
        bool daemon;
        const char* chosen;
        // Whether the probe has to be called at all: an exact name must be honoured without
        // touching the bus.
        bool busAsked;
    };
    const Case cases[] = {
        {nullptr, true, "bluez", true},     {nullptr, false, "simulated", true},
        {"bluez", false, "bluez", false},   {"simulated", true, "simulated", false},
        {"", true, "bluez", true},          {"BlueZ", false, "simulated", true},
        {"simulator", true, "bluez", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked != nullptr ? c.asked : "(unset)");
        bool busAsked = false;
        EXPECT_EQ(SimpleBLE::Backends::choose_stack(c.asked,
                                                    [&]
                                                    {
                                                        busAsked = true;
                                                        return c.daemon;
                                                    }),
                  c.chosen);
        EXPECT_EQ(busAsked, c.busAsked);
    }
}

TEST_F(SimpleBleFacade, RadioSwitchAndAdapterCountReachTheCaller)
{
    EXPECT_TRUE(Adapter::bluetooth_enabled());
    EXPECT_EQ(Adapter::get_adapters()->size(), 1u);
    stack.radio->setAdapterCount(2);
    EXPECT_EQ(Adapter::get_adapters()->size(), 2u);
    stack.radio->setBluetoothEnabled(false);
    EXPECT_FALSE(Adapter::bluetooth_enabled());
}

// A repeat sighting within one scan counts as an update, while restarting the scan forgets what
// was seen. Three advertisements with a restart before the third therefore give found, updated,
// found.
TEST_F(SimpleBleFacade, FirstSightInAScanIsFoundThenUpdatedOnTheStacksThread)
{
    Scanner scanner;
    stack.radio->advertiseNow();
    stack.radio->advertiseNow();
    scanner.adapter.scan_stop();
    scanner.adapter.scan_start();
    stack.radio->advertiseNow();

    ASSERT_EQ(scanner.reports.size(), 3u);
    EXPECT_TRUE(scanner.reports[0].found);
    EXPECT_FALSE(scanner.reports[1].found);
    EXPECT_TRUE(scanner.reports[2].found);
    // Reports come from another thread than the test's, which is why Scanner guards its lists with
    // a mutex.
    EXPECT_NE(scanner.reports[0].thread, std::this_thread::get_id());

    auto p = scanner.peripheral(unit->address());
    EXPECT_EQ(p.identifier(), "NORVIK NVH data");
    EXPECT_EQ(p.rssi(), int16_t{-58});
    EXPECT_EQ(p.is_connectable(), true);
}

// Connects through one handle and disconnects through its copy, checking each time that the other
// handle sees the change.
TEST_F(SimpleBleFacade, CopiesOfAPeripheralShareOneLink)
{
    Scanner scanner;
    stack.radio->advertiseNow();
    auto first = scanner.peripheral(unit->address());
    auto copy = first;

    EXPECT_EQ(copy.is_connected(), false);
    ASSERT_TRUE(first.connect());
    EXPECT_EQ(copy.is_connected(), true);
    EXPECT_TRUE(copy.disconnect());
    EXPECT_EQ(first.is_connected(), false);
}

// A value is reached in two steps: the message name is written to the request characteristic, then
// the value characteristic is read or written for that name.
TEST_F(SimpleBleFacade, NameThenValueReachTheUnitsMessageStore)
{
    Scanner scanner;
    stack.radio->advertiseNow();
    auto p = scanner.peripheral(unit->address());
    ASSERT_TRUE(p.connect());

    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "serial_no"));
    EXPECT_EQ(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()), "SN1");

    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "gain"));
    // The explicit length of 4 keeps the two zero bytes; built from the bare literal, the string
    // would stop after "-6" and hold 2 bytes.
    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::valueCharacteristicUuid(), std::string("-6\0\0", 4)));
    EXPECT_EQ(unit->unit().value("gain"), std::string("-6\0\0", 4));

    // Writing an unknown name still succeeds. It is the read that follows which reports the
    // failure, as an empty optional.
    ASSERT_TRUE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "no_such_message"));
    EXPECT_EQ(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()), std::nullopt);
    EXPECT_FALSE(p.write_command(gatt::serviceUuid(), gatt::valueCharacteristicUuid(), "x"));
}

TEST_F(SimpleBleFacade, CallsWithoutALinkFailInsteadOfThrowing)
{
    Scanner scanner;
    stack.radio->advertiseNow();
    auto p = scanner.peripheral(unit->address());

    EXPECT_FALSE(p.write_request(gatt::serviceUuid(), gatt::requestCharacteristicUuid(), "gain"));
    EXPECT_EQ(p.read(gatt::serviceUuid(), gatt::valueCharacteristicUuid()), std::nullopt);
    EXPECT_FALSE(p.notify(gatt::serviceUuid(), gatt::notifyCharacteristicUuid(), [](SimpleBLE::ByteArray) {}));
    // A handle around a null pointer has to follow the same rule: false or an empty optional, no
    // exception.
    EXPECT_FALSE(Peripheral(nullptr).connect());
    EXPECT_EQ(Peripheral(nullptr).address(), std::nullopt);
}

TEST_F(SimpleBleFacade, NotificationsAndALostLinkArriveOnTheStacksThread)
{
    Scanner scanner;
    stack.radio->advertiseNow();
    auto p = scanner.peripheral(unit->address());

    // Guards the three variables below, which the callbacks fill on the stack's thread and the
    // test reads on its own.
    std::mutex mutex;
    std::vector<std::string> payloads;
    std::vector<std::thread::id> threads;
    bool lost = false;
    p.set_callback_on_disconnected(
        [&]
        {
            const std::lock_guard lock(mutex);
            lost = true;
        });
    ASSERT_TRUE(p.connect());
    ASSERT_TRUE(p.notify(gatt::serviceUuid(), gatt::notifyCharacteristicUuid(),
                         [&](SimpleBLE::ByteArray payload)
                         {
                             const std::lock_guard lock(mutex);
                             // Stored before the throw, so both payloads are still recorded
                             // although the handler fails each time.
                             payloads.push_back(payload);
                             threads.push_back(std::this_thread::get_id());
                             // The stack shields itself from a handler that throws.
                             throw std::runtime_error("handler failed");
                         }));

    unit->unit().notifyKeyValue("gain", "-3");
    unit->unit().notifyRssi(-40);
    unit->dropLink();
    // The checks below count on both notifications and the lost link having been handed over by
    // now.
    stack.radio->flush();

    const std::lock_guard lock(mutex);
    // The hex escape ends at the g, which is no hex digit, so the first payload is the byte 6
    // followed by "gain=-3".
    EXPECT_EQ(payloads, (std::vector<std::string>{"\x06gain=-3", "sstatus_uwb_rssi -40"}));
    EXPECT_NE(threads.at(0), std::this_thread::get_id());
    EXPECT_TRUE(lost);
    EXPECT_EQ(p.is_connected(), false);
}
