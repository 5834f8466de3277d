/*
 * Checks the manager without hardware: two hand-driven detectors, simulated transports, a store in
 * memory and a manual clock stand around a real KalvostarDeviceManager. A test reports a transport
 * through a detector, the manager handles it on the test's own thread, and the test then compares
 * the listener's recorded lines, the map and the store. In those lines "updated" means a new or
 * moved device, and "found" one that gained, lost or swapped a half. Releasing a lost device is
 * the exception: it happens on the executor's thread, so the test that checks it has to wait.
 */
#include "ManagerTestBench.h"

#include "logger/CapturingLogger.h"
#include "sim-transports/SimTransport.h"

#include <pthread.h>

using namespace managertest;
using norvik::kalvostar::IKalvostarDevice;
using norvik::kalvostar::KalvostarDevice;
using norvik::kalvostar::KalvostarDeviceManager;
using norvik::kalvostar::ReturnValue;
using norvik::kalvostar::testing::SimTransport;
namespace sim = norvik::sim;

namespace
{

// A detector the test drives by hand: it reports what the test tells it to
// and records what the manager asks of it.
class FakeDetector : public kv::IDeviceDetector
{
public:
    explicit FakeDetector(kv::IDeviceDetectorListener* l) : listener(l) {}

    ReturnValue init() override { return note("init", initResult); }
    ReturnValue scanStart() override { return note("scanStart", scanResult); }
    ReturnValue scanStop() override { return note("scanStop", scanResult); }
    // Unlike the other detector calls this one is not recorded, so asking for the scan state does
    // not disturb comparisons of `calls`.
    bool isScanning() override { return scanning; }
    void deinit() override { note("deinit", ReturnValue::Ok); }
    void clearDevices() override { note("clearDevices", ReturnValue::Ok); }
    void forgetDevice(std::weak_ptr<IKalvostarDevice> device) override
    {
        note("forgetDevice", ReturnValue::Ok);
        // Holds a strong reference, so a test can still compare the transport afterwards; an
        // expired one is recorded as null.
        forgotten.push_back(device.lock());
    }

    // These three call straight into the manager: when they return, the map, the store and the
    // listener's record are up to date.
    void found(std::shared_ptr<IKalvostarDevice> transport) { listener->deviceFound(std::move(transport)); }
    void lost(std::shared_ptr<IKalvostarDevice> transport) { listener->deviceLost(std::move(transport)); }
    void updated(std::shared_ptr<IKalvostarDevice> transport) { listener->deviceUpdated(std::move(transport)); }

    kv::IDeviceDetectorListener* const listener;
    ReturnValue initResult = ReturnValue::Ok;
    // Shared by scanStart and scanStop, so a test cannot make just one of them fail.
    ReturnValue scanResult = ReturnValue::Ok;
    bool scanning = false;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<IKalvostarDevice>> forgotten;

private:
    ReturnValue note(const char* call, ReturnValue result)
    {
        // Recorded whatever the result, so calls that fail show up too.
        calls.push_back(call);
        return result;
    }
};

// A test half that tells which thread last asked it to end a transfer: the
// logical device does so from its destructor.
class WatchedTransport : public SimTransport
{
public:
    using SimTransport::SimTransport;

    void setTransferActive(bool active) override
    {
        // Large enough for Linux, where a thread name has at most 15 characters and a terminator.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        {
            // The name is written on the executor's thread and read on the test's.
            const std::lock_guard guard(mutex);
            lastThread = name;
        }
        SimTransport::setTransferActive(active);
    }

    std::string lastCallerThread() const
    {
        const std::lock_guard guard(mutex);
        return lastThread;
    }

private:
    mutable std::mutex mutex;
    std::string lastThread;
};

// Tests that leave bleAddress empty and need the address ask the unit or its transport for it
// instead of assuming one.
std::shared_ptr<sim::SimulatedUnit> makeUnit(const std::string& serial, std::string bleAddress = {},
                                             sim::DeviceKind kind = sim::DeviceKind::Headphones)
{
    sim::UnitConfig config;
    config.kind = kind;
    config.serialNumber = serial;
    config.bleAddress = std::move(bleAddress);
    config.productName = kind == sim::DeviceKind::Headphones ? "NVH" : "NV TX";
    return std::make_shared<sim::SimulatedUnit>(config);
}

class DeviceManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before the manager, whose constructor loads it and keeps a plain pointer to it.
        store = std::make_unique<norvik::testing::MemoryKnownDevices>(clock);
        kv::DeviceManagerParts parts;
        parts.usbDetector = [this](kv::IDeviceDetectorListener* l)
        {
            auto detector = std::make_unique<FakeDetector>(l);
            // The manager owns the detector; this plain pointer lets the test drive it and is good
            // until the manager is reset.
            usb = detector.get();
            return detector;
        };
        parts.bleDetector = [this](kv::IDeviceDetectorListener* l)
        {
            auto detector = std::make_unique<FakeDetector>(l);
            ble = detector.get();
            return detector;
        };
        parts.knownDevices = store.get();
        parts.clock = &clock;
        // Both factories run inside this constructor, so `usb` and `ble` are set once it returns.
        manager = std::make_unique<KalvostarDeviceManager>(&listener, std::move(parts));
    }

    void TearDown() override
    {
        // The manager goes first, because its detectors and queued releases may still use the
        // store while it ends.
        manager.reset();
        store.reset();
    }

    std::shared_ptr<SimTransport> bleHalf(const std::shared_ptr<sim::SimulatedUnit>& unit)
    {
        return SimTransport::ble(unit, clock);
    }
    std::shared_ptr<SimTransport> usbHalf(const std::shared_ptr<sim::SimulatedUnit>& unit)
    {
        return SimTransport::usb(unit, clock);
    }

    KnownDeviceRecord stored(const std::string& address) const
    {
        // The probe holds nothing but the address, so a match cannot come from another field.
        KnownDeviceRecord probe;
        probe.win_bt_mac_addr = address;
        return store->findDevice(probe);
    }

    static std::string addressOf(const sim::SimulatedUnit& unit) { return unit.value("mac_ble_adv").value_or(""); }

    // Declared first and so destroyed last: the store, the transports and the manager are given
    // this clock.
    norvik::testing::ManualClock clock;
    std::unique_ptr<norvik::testing::MemoryKnownDevices> store;
    ManagerRecorder listener;
    FakeDetector* usb = nullptr;
    FakeDetector* ble = nullptr;
    std::unique_ptr<KalvostarDeviceManager> manager;
};

} // namespace

TEST_F(DeviceManager, TheBleHalfFirstThenTheUsbHalfMakeOneDevice)
{
    const auto unit = makeUnit("SN1");
    const auto key = addressOf(*unit);
    const auto bleTransport = bleHalf(unit);
    ble->found(bleTransport);
    ASSERT_EQ(listener.snapshot(), (std::vector<std::string>{"updated " + key}));
    const auto device = manager->findDevice(key);
    // An assertion that ends the test, as the lines below dereference the pointer.
    ASSERT_TRUE(device);
    EXPECT_EQ(device->transportKind, IKalvostarDevice::bleTransport);
    EXPECT_EQ(stored(key).win_bt_mac_addr, juce::String(key));

    const auto usbTransport = usbHalf(unit);
    usb->found(usbTransport);
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"updated " + key, "found " + key}));
    // The same object as before the USB report: the second half joins in place, and whoever
    // already holds the device sees it gain the half.
    EXPECT_EQ(manager->findDevice(key), device);
    EXPECT_EQ(device->transportKind, IKalvostarDevice::bleTransport | IKalvostarDevice::usbTransport);
    EXPECT_EQ(device->getUSBDevice(), usbTransport);
    EXPECT_EQ(device->getBLEDevice(), bleTransport);
    EXPECT_EQ(manager->getDevices().size(), 1u);
}

TEST_F(DeviceManager, TheUsbHalfFirstThenTheBleHalfMakeOneDevice)
{
    const auto unit = makeUnit("SN1");
    const auto key = addressOf(*unit);
    usb->found(usbHalf(unit));
    const auto device = manager->findDevice(key);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->transportKind, IKalvostarDevice::usbTransport);
    ble->found(bleHalf(unit));
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"updated " + key, "found " + key}));
    EXPECT_EQ(manager->findDevice(key), device);
    // Both kind flags together, the same value whichever half came first.
    EXPECT_EQ(device->transportKind, 3);
    EXPECT_TRUE(manager->hasDevice(key));
    EXPECT_FALSE(manager->hasDevice("0E:00:00:00:00:00"));
    EXPECT_EQ(manager->findDevice("0E:00:00:00:00:00"), nullptr);
}

TEST_F(DeviceManager, HalvesJoinOnlyOnTheSameAddressText)
{
    // The same unit's serial, but addresses that differ in letter case: two units.
    usb->found(usbHalf(makeUnit("SN1", "0E:AB:CD:00:00:01")));
    ble->found(bleHalf(makeUnit("SN1", "0e:ab:cd:00:00:01")));
    // The map compares its keys byte by byte, so "AB" and "ab" make different keys; the shared
    // serial number plays no part.
    EXPECT_EQ(manager->getDevices().size(), 2u);
    EXPECT_EQ(listener.snapshot(),
              (std::vector<std::string>{"updated 0E:AB:CD:00:00:01", "updated 0e:ab:cd:00:00:01"}));
}

TEST_F(DeviceManager, AHalfOfAKindTheDeviceHasAlreadyChangesNothing)
{
    const auto unit = makeUnit("SN1");
    const auto first = bleHalf(unit);
    ble->found(first);
    const auto device = manager->findDevice(addressOf(*unit));
    listener.clear();
    const auto savedBefore = store->getDevices();

    // Time moves on so that a save would show as a changed record; with the clock standing still,
    // an unwanted save could go unnoticed.
    clock.advance(std::chrono::seconds(5));
    ble->found(bleHalf(unit));
    EXPECT_TRUE(listener.snapshot().empty());
    EXPECT_EQ(device->getBLEDevice(), first);
    EXPECT_EQ(store->getDevices(), savedBefore); // last_seen not even touched

    // With both halves, a new USB half replaces the one the device has.
    usb->found(usbHalf(unit));
    // The USB half before this one joined the BLE half. The device's kind is now both flags, which
    // no longer equals USB alone, so this one takes the place of the first and is reported too.
    const auto replacement = usbHalf(unit);
    usb->found(replacement);
    EXPECT_EQ(device->getUSBDevice(), replacement);
    EXPECT_EQ(listener.snapshot(),
              (std::vector<std::string>{"found " + addressOf(*unit), "found " + addressOf(*unit)}));
}

TEST_F(DeviceManager, LosingOneOfTwoHalvesIsAFoundReportAndLosingTheLastIsALoss)
{
    const auto unit = makeUnit("SN1");
    const auto key = addressOf(*unit);
    // The test keeps its own reference to this half, so the half outlives the device and can still
    // tell which thread ended it.
    auto bleTransport = std::make_shared<WatchedTransport>(SimTransport::Half::Ble, unit, clock);
    auto usbTransport = usbHalf(unit);
    ble->found(bleTransport);
    usb->found(usbTransport);
    // Weak, because a strong reference here would keep the device alive and the release could not
    // be seen.
    std::weak_ptr<KalvostarDevice> device = manager->findDevice(key);
    listener.clear();

    usb->lost(usbTransport);
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"found " + key}));
    ASSERT_TRUE(manager->hasDevice(key));
    EXPECT_EQ(device.lock()->transportKind, IKalvostarDevice::bleTransport);
    EXPECT_EQ(device.lock()->getUSBDevice(), nullptr);

    // The device is alive while the listener hears of its loss; it is
    // released afterwards, on the executor's thread.
    bool aliveDuringReport = false;
    // Runs inside the manager's report, before the map entry is erased.
    listener.during = [&](const std::string&) { aliveDuringReport = !device.expired(); };
    ble->lost(bleTransport);
    // The callback refers to local variables of this test, so it is taken out before later
    // reports.
    listener.during = nullptr;
    EXPECT_TRUE(aliveDuringReport);
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"found " + key, "lost " + key}));
    EXPECT_FALSE(manager->hasDevice(key));
    ASSERT_TRUE(
        [&]
        {
            // The weak reference expires before the device's destructor has
            // let go of its transport: wait for both.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Compares the first 14 characters of the name, as Linux cuts thread names to 15 and
            // the full one would not match there.
            while ((!device.expired() || bleTransport->lastCallerThread().rfind("norvik::Serial", 0) != 0) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return device.expired();
        }());
    const auto releasedOn = bleTransport->lastCallerThread();
    EXPECT_EQ(releasedOn.rfind("norvik::Serial", 0), 0u) << releasedOn;

    // A loss of a unit the manager does not hold is ignored.
    listener.clear();
    ble->lost(bleHalf(makeUnit("SN2")));
    EXPECT_TRUE(listener.snapshot().empty());
}

TEST_F(DeviceManager, AFirstConnectionOfHeadphonesMakesThemTheOnlyAutoConnectUnit)
{
    const auto other = makeUnit("OTHER");
    const auto headphones = makeUnit("HP");
    const auto transmitter = makeUnit("TX", {}, sim::DeviceKind::Transmitter);
    const auto otherTransport = usbHalf(other);
    const auto hpTransport = usbHalf(headphones);
    const auto txTransport = usbHalf(transmitter);
    usb->found(otherTransport);
    usb->found(hpTransport);
    usb->found(txTransport);
    // Marks another unit beforehand, so the steps can show the mark moving away from it or
    // staying.
    store->setAutoConnect(addressOf(*other), true);

    struct Step
    {
        const char* what;
        // Null stands for the user setting the other unit's mark in the store, with no connection.
        std::shared_ptr<SimTransport> connecting;
        bool otherAutoConnect, headphonesAutoConnect;
    };
    // The steps run in this order on one store, each starting from the marks the one before left.
    // In the second, the headphones have no last connection, so they take the mark. The third
    // gives it back to the other unit, and in the fourth the headphones have a stored connection
    // time, so the mark stays where the user put it.
    const Step steps[] = {
        {"a transmitter never changes the marks", txTransport, true, false},
        {"headphones connected for the first time", hpTransport, false, true},
        {"the other unit marked by the user", nullptr, true, false},
        {"the same headphones connected again", hpTransport, true, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        // Gives each step a time of its own, so the check of last_connected cannot pass on a value
        // from an earlier step.
        clock.advance(std::chrono::minutes(1));
        if (step.connecting == nullptr)
            store->setAutoConnect(addressOf(*other), true);
        else
        {
            ASSERT_EQ(step.connecting->connect(), ReturnValue::Ok);
            usb->updated(step.connecting);
            EXPECT_EQ(stored(step.connecting->getBleAddress()).last_connected, wallMs(clock));
        }
        EXPECT_EQ(stored(addressOf(*other)).auto_connect, step.otherAutoConnect);
        EXPECT_EQ(stored(addressOf(*headphones)).auto_connect, step.headphonesAutoConnect);
        EXPECT_FALSE(stored(addressOf(*transmitter)).auto_connect);
    }

    // Not connected: the store is not told.
    const auto before = store->getDevices();
    hpTransport->disconnect();
    // A save would now leave a newer time behind and fail the comparison.
    clock.advance(std::chrono::minutes(1));
    usb->updated(hpTransport);
    EXPECT_EQ(store->getDevices(), before);
}

TEST_F(DeviceManager, AUnitKeyedByItsBleIdentifierMovesToTheAddressItsTransportReports)
{
    // Here the identifier takes the place of the address, so the unit is held under it.
    const auto identifierUnit = makeUnit("SN1", "5D2F0C1A-UUID");
    ble->found(bleHalf(identifierUnit));
    const auto device = manager->findDevice("5D2F0C1A-UUID");
    ASSERT_TRUE(device);
    listener.clear();

    const auto unit = makeUnit("SN1", "0E:11:22:33:44:55");
    const auto transport = usbHalf(unit);
    // The link between the two: this identifier equals the key the device is held under, while the
    // transport's address is different.
    transport->macBtUuid = "5D2F0C1A-UUID";
    usb->updated(transport);
    // The report still carries the old text, because the move changes the map key and not the
    // halves of the device.
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"updated 5D2F0C1A-UUID"}));
    EXPECT_FALSE(manager->hasDevice("5D2F0C1A-UUID"));
    EXPECT_EQ(manager->findDevice("0E:11:22:33:44:55"), device);
    EXPECT_EQ(listener.deviceOf("updated 5D2F0C1A-UUID").lock(), device);
    const auto record = stored("0E:11:22:33:44:55");
    EXPECT_EQ(record.mac_bt_uuid, "5D2F0C1A-UUID");
    // The move stores the record with its last connection reset.
    EXPECT_EQ(record.last_connected, 0);

    // No identifier: nothing moves.
    listener.clear();
    usb->updated(usbHalf(makeUnit("SN3", "0E:99:99:99:99:99")));
    EXPECT_TRUE(listener.snapshot().empty());
    EXPECT_EQ(manager->getDevices().size(), 1u);
}

TEST_F(DeviceManager, ForgettingAUnitDropsItsBleHalfAndMarksItsUsbHalf)
{
    const auto unit = makeUnit("SN1");
    const auto bleTransport = bleHalf(unit);
    const auto usbTransport = usbHalf(unit);
    ble->found(bleTransport);
    usb->found(usbTransport);
    // The logical device is passed in, and the manager splits it: the BLE half goes to the BLE
    // detector, the USB half is marked directly, without a call to the USB detector.
    manager->forgetDevice(manager->findDevice(addressOf(*unit)));
    ASSERT_EQ(ble->forgotten.size(), 1u);
    EXPECT_EQ(ble->forgotten.front(), bleTransport);
    EXPECT_TRUE(usbTransport->isRemovalPending());
    EXPECT_EQ(std::count(usb->calls.begin(), usb->calls.end(), "forgetDevice"), 0);

    // A transport is not a logical device: nothing.
    manager->forgetDevice(usbTransport);
    EXPECT_EQ(ble->forgotten.size(), 1u);
}

TEST_F(DeviceManager, ResettingBleDropsTheBleHalvesWithoutReports)
{
    const auto bleOnly = makeUnit("B");
    const auto both = makeUnit("C");
    const auto usbOnly = makeUnit("U");
    ble->found(bleHalf(bleOnly));
    ble->found(bleHalf(both));
    usb->found(usbHalf(both));
    usb->found(usbHalf(usbOnly));
    listener.clear();
    // Compared at the end to show that a BLE reset leaves the store alone.
    const auto savedBefore = store->getDevices();

    manager->resetBle();
    EXPECT_EQ(ble->calls.back(), "clearDevices");
    EXPECT_FALSE(manager->hasDevice(addressOf(*bleOnly)));
    // The unit with two halves stays held and loses just its BLE half.
    EXPECT_EQ(manager->findDevice(addressOf(*both))->transportKind, IKalvostarDevice::usbTransport);
    EXPECT_EQ(manager->findDevice(addressOf(*usbOnly))->transportKind, IKalvostarDevice::usbTransport);
    EXPECT_TRUE(listener.snapshot().empty());
    EXPECT_EQ(store->getDevices(), savedBefore);
}

TEST_F(DeviceManager, ForgettingEveryKnownUnit)
{
    const auto first = usbHalf(makeUnit("SN1"));
    const auto second = bleHalf(makeUnit("SN2"));
    ASSERT_EQ(first->connect(), ReturnValue::Ok);
    usb->found(first);
    ble->found(second);
    // Reporting the connected unit as updated is what stores its connection time; without it the
    // reset below would have nothing to clear.
    usb->updated(first);
    ASSERT_TRUE(store->isSaved());
    ASSERT_NE(stored(first->getBleAddress()).last_connected, 0);

    // Keep the units, forget when they were connected.
    manager->forgetDevices(false);
    // The reset reaches the live transport as well as the store, so a later save cannot bring the
    // old time back.
    EXPECT_EQ(first->getKnownDeviceRecord().last_connected, 0);
    const auto written = store->getSaved();
    ASSERT_EQ(written.size(), 2u);
    for (const auto& [key, record] : written)
        EXPECT_EQ(record.last_connected, 0) << key;

    // Forget them all: nothing stays stored.
    manager->forgetDevices(true);
    EXPECT_FALSE(store->isSaved());
    EXPECT_TRUE(store->getDevices().empty());
    EXPECT_EQ(manager->getDevices().size(), 2u); // the units present stay present
}

TEST_F(DeviceManager, AKnownUnitTakesItsStoredRecord)
{
    const auto unit = makeUnit("SN1");
    KnownDeviceRecord record;
    record.win_bt_mac_addr = addressOf(*unit);
    record.last_connected = 1234;
    // Stored before the unit is reported, because the manager looks the record up while it handles
    // deviceFound.
    store->updateDevice(record);
    const auto transport = usbHalf(unit);
    usb->found(transport);
    // The transport is not connected, and no updated report follows, so the stored 1234 is still
    // there.
    EXPECT_EQ(transport->getKnownDeviceRecord().last_connected, 1234);
}

TEST_F(DeviceManager, DetectorOperationsGoToUsbFirstAndToBleOnlyAfterItsSuccess)
{
    usb->initResult = ReturnValue::Fail;
    EXPECT_EQ(manager->init(), ReturnValue::Fail);
    // A USB failure ends init before the BLE detector is called.
    EXPECT_TRUE(ble->calls.empty());

    usb->initResult = ReturnValue::Ok;
    ble->initResult = ReturnValue::BluetoothNotEnabled;
    EXPECT_EQ(manager->init(), ReturnValue::BluetoothNotEnabled);
    EXPECT_EQ(manager->getBleInitResult(), ReturnValue::BluetoothNotEnabled);

    usb->scanResult = ReturnValue::Fail;
    EXPECT_EQ(manager->scanStart(), ReturnValue::Fail);
    EXPECT_EQ(manager->scanStop(), ReturnValue::Fail);
    // The one entry comes from the second init; both failed scan calls stopped at the USB
    // detector.
    EXPECT_EQ(ble->calls, (std::vector<std::string>{"init"}));
    usb->scanResult = ReturnValue::Ok;
    ble->scanResult = ReturnValue::BluetoothNotEnabledOrNoAdapter;
    EXPECT_EQ(manager->scanStart(), ReturnValue::BluetoothNotEnabledOrNoAdapter);

    EXPECT_FALSE(manager->isScanning());
    ble->scanning = true;
    // One scanning detector is enough.
    EXPECT_TRUE(manager->isScanning());

    manager->deinit();
    EXPECT_EQ(usb->calls.back(), "deinit");
    EXPECT_EQ(ble->calls.back(), "deinit");

    ble->calls.clear();
    ble->initResult = ReturnValue::Ok;
    ble->scanResult = ReturnValue::Ok;
    EXPECT_EQ(manager->restartBle(), ReturnValue::Ok);
    EXPECT_EQ(manager->getBleInitResult(), ReturnValue::Ok);
    EXPECT_EQ(manager->stopBleScan(), ReturnValue::Ok);
    // restartBle gives the first two entries, in that order, and stopBleScan the third.
    EXPECT_EQ(ble->calls, (std::vector<std::string>{"init", "scanStart", "scanStop"}));
}

TEST_F(DeviceManager, ClearingTheDevicesTellsNobodyAndTheNextReportsAreNew)
{
    const auto unit = makeUnit("SN1");
    ble->found(bleHalf(unit));
    // Held to the end of the test, so the new device cannot be given the old one's memory and the
    // last comparison means something.
    const auto device = manager->findDevice(addressOf(*unit));
    listener.clear();
    manager->clearDevices();
    EXPECT_TRUE(listener.snapshot().empty());
    EXPECT_TRUE(manager->getDevices().empty());
    EXPECT_EQ(usb->calls.back(), "clearDevices");
    EXPECT_EQ(ble->calls.back(), "clearDevices");

    ble->found(bleHalf(unit));
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"updated " + addressOf(*unit)}));
    EXPECT_NE(manager->findDevice(addressOf(*unit)), device);
}

TEST_F(DeviceManager, AListenerThatThrowsNeverReachesTheReportingDetector)
{
    norvik::testing::CapturingLogger log;
    const auto unit = makeUnit("SN1");
    listener.during = [](const std::string&) { throw std::runtime_error("view failed"); };
    EXPECT_NO_THROW(ble->found(bleHalf(unit)));
    EXPECT_NO_THROW(usb->found(usbHalf(unit)));
    listener.during = nullptr;
    // Both halves joined despite the exceptions, since the manager changes the map and the device
    // before it tells the listener.
    EXPECT_EQ(manager->findDevice(addressOf(*unit))->transportKind, 3);
    ASSERT_EQ(log.lines.size(), 2u);
    // The word "threw" shows that the exception was caught around the listener's call; one caught
    // by guarded() would read "failed" instead.
    EXPECT_NE(log.lines[0].find("deviceUpdated threw: view failed"), std::string::npos);
    EXPECT_NE(log.lines[1].find("deviceFound threw: view failed"), std::string::npos);
}

TEST_F(DeviceManager, HotplugEventsPassOn)
{
    // Calls the interface the manager passed to the detector, as a real detector would.
    usb->listener->hotplugEvent();
    EXPECT_EQ(listener.snapshot(), (std::vector<std::string>{"hotplug"}));
}
