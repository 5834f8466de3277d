// The BLE detector over the simulated stack: which names it takes, how it
// classifies them, and when units leave it.

#include "BleTestBench.h"

#include "logger/CapturingLogger.h"

using namespace bletest;

namespace
{

using Devices = std::vector<std::shared_ptr<KalvostarBLEDevice>>;

// Adds a timed turn to the scanning detector of BleBench. Losses may be reported from the test's
// runTurn or from the detector's own thread, whichever turn comes first, so tests that expect a
// loss wait for it with events.waitFor instead of reading the list right after the turn.
class BleDetector : public BleBench
{
protected:
    // Runs one turn at `after` past now; the detector's own thread may run one too.
    void turnAfter(std::chrono::milliseconds after)
    {
        // The clock moves before the turn, so the turn judges each unit's age at the new time.
        clock.advance(after);
        detector->runTurn();
    }
};

} // namespace

// Checks the name filter alone, without a radio. The match is case-sensitive, and a TX in the name
// refuses a unit even when NVH is there too.
TEST(BleDetectorNames, AcceptedNamesAndTheirDeviceTypes)
{
    struct Case
    {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"NORVIK NVH data", true}, {"Kalvostar NVR", true},      {"Kalvostar", true}, {"My NVH", true},
        {"NVH TX", false},         {"NORVIK NV TX data", false}, {"nvh", false},      {"Speaker", false},
    };
    // The name is streamed into the failure text, so a wrong entry can be told from the others.
    for (const auto& c : cases)
        EXPECT_EQ(BLEDetector::isHeadphonesBleName(c.name), c.accepted) << c.name;
}

// Runs each name through the whole path from advertisement to reported device. A refused name must
// give no device at all, not one of unknown type.
TEST_F(BleDetector, ClassifiesEachAcceptedUnitByItsAdvertisedName)
{
    struct Case
    {
        const char* name;
        int type; // -1: not taken
    };
    // Being accepted and being classified are separate steps: plain "Kalvostar" is taken but stays
    // UnknownType, while "Kalvostar NVQ" counts as an NVR.
    const Case cases[] = {
        {"NORVIK NVH data", IKalvostarDevice::NVH},
        {"Kalvostar NVR 2", IKalvostarDevice::NVR},
        {"Kalvostar NVQ", IKalvostarDevice::NVR},
        {"Kalvostar", IKalvostarDevice::UnknownType},
        {"NVH TX", -1},
        {"nvh", -1},
    };
    // Incremented before use, so the six cases get SN1 to SN6. discover searches the whole event
    // history by address, so each case needs a unit of its own.
    int serial = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BleFace face;
        face.name = c.name;
        const auto unit = inRange("SN" + std::to_string(++serial), face);
        const auto device = discover(*unit);
        if (c.type < 0)
            EXPECT_EQ(device, nullptr);
        else
        {
            // Ends the test here on a null device, before the lines below dereference it.
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(device->deviceType, c.type);
            EXPECT_EQ(device->getName(), c.name);
        }
        // advertiseNow covers every unit in range, so the old unit has to go before the next case
        // advertises.
        stack.radio->takeOutOfRange(unit);
    }
}

TEST_F(BleDetector, AFoundReportForAKnownAddressReportsTheSameObjectAgain)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);

    // A new scan reports the unit found again.
    detector->forgetDevice(device);
    // forgetDevice puts the last-seen time back to 0 at once; taking the unit out is left to a
    // later turn.
    EXPECT_EQ(device->getLastSeen(), 0);
    // Within one scan the radio would report this unit as updated. Stopping and starting again
    // makes the next advertisement a found report.
    ASSERT_EQ(detector->scanStop(), ReturnValue::Ok);
    ASSERT_EQ(detector->scanStart(), ReturnValue::Ok);
    clock.advance(3s);
    stack.radio->advertiseNow();

    // The lists compare shared pointers, so this holds just when both reports carried the very
    // same object, not two devices with one address.
    EXPECT_EQ(events.of(Kind::Found), (Devices{device, device}));
    EXPECT_EQ(device->getLastSeen(), wallMs()) << "refreshed although its removal is pending";
}

// An update without a usable signal strength must not keep a unit alive: both -127 and a missing
// value leave the last-seen time as it was.
TEST_F(BleDetector, UpdatedReportsCountOnlyWithAKnownSignalStrength)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);
    const auto firstSeen = device->getLastSeen();

    // Time moves 1 s in each round, so an update that was wrongly counted would show as a changed
    // last-seen time.
    for (const auto rssi : {std::optional<int16_t>{-127}, std::optional<int16_t>{}})
    {
        unit->setRssi(rssi);
        clock.advance(1s);
        stack.radio->advertiseNow();
        EXPECT_EQ(device->getLastSeen(), firstSeen);
    }
    // With a real strength the update counts: the last-seen time jumps to 3 s after the first
    // sighting.
    unit->setRssi(-70);
    clock.advance(1s);
    stack.radio->advertiseNow();
    EXPECT_EQ(device->getLastSeen(), wallMs());
    EXPECT_EQ(events.of(Kind::Found), Devices{device}) << "updates of a known unit are not reported";
}

TEST_F(BleDetector, ClearDevicesTellsNobodyAndTheNextReportMakesANewDevice)
{
    const auto unit = inRange("SN1");
    const auto before = discover(*unit);
    ASSERT_NE(before, nullptr);

    detector->clearDevices();
    // 20 s is past the 15 s time-out, so a device still held by the detector would be reported
    // lost in this turn.
    turnAfter(20s);
    EXPECT_TRUE(events.of(Kind::Lost).empty());

    // The stack saw the unit in this scan already: an updated report brings it back.
    stack.radio->advertiseNow();
    const auto found = events.of(Kind::Found);
    ASSERT_EQ(found.size(), 2u);
    // The test still holds `before`, so its memory cannot be reused and a different pointer does
    // prove a new object.
    EXPECT_NE(found[1], before);
    EXPECT_EQ(found[1]->getBleAddress(), unit->address());
}

// Pins the edge of the time-out: an age of exactly 15000 ms is kept, 15001 ms is lost.
TEST_F(BleDetector, AUnitUnseenForMoreThan15000MsIsLost)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);
    // The unit stays in range but falls silent, so its last-seen time stands still while the clock
    // moves.
    unit->setAdvertising(false);

    turnAfter(15000ms);
    EXPECT_TRUE(events.of(Kind::Lost).empty());
    turnAfter(1ms);
    ASSERT_TRUE(events.waitFor(Kind::Lost, 1));
    EXPECT_EQ(events.of(Kind::Lost), Devices{device});
}

// While a link is up, silence does not age a unit; ageing starts again when the link ends.
TEST_F(BleDetector, AConnectedUnitIsKeptWithoutAdvertising)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    unit->setAdvertising(false);

    // Four turns 10 s apart make 40 s of silence, well past the 15 s that would lose an
    // unconnected unit.
    for (int i = 0; i < 4; ++i)
        turnAfter(10s);
    EXPECT_TRUE(events.of(Kind::Lost).empty());

    // A disconnect the program asked for is no loss; the unit goes once unseen.
    ASSERT_EQ(device->disconnect(), ReturnValue::Ok);
    // The disconnected event comes on the radio's thread; flush waits for it, so the next turn
    // sees its effect.
    stack.radio->flush();
    // The last advertisement is 41 s old here and the unit is still kept, so the time spent
    // connected does not count as unseen. The 15 s that follow bring it to 16 s after the
    // disconnect, which is past the limit.
    turnAfter(1s);
    EXPECT_TRUE(events.of(Kind::Lost).empty());
    turnAfter(15s);
    ASSERT_TRUE(events.waitFor(Kind::Lost, 1));
}

// The clock does not move in this test, so the loss can come from forgetDevice alone and not from
// the time-out.
TEST_F(BleDetector, AForgottenUnitIsLostAtTheNextTurnEvenWhileConnected)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    detector->forgetDevice(device);
    // An empty weak pointer names no device; the call must do nothing and leave the pending
    // removal above in place.
    detector->forgetDevice(std::weak_ptr<IKalvostarDevice>());
    EXPECT_TRUE(device->isRemovalPending());
    detector->runTurn();
    ASSERT_TRUE(events.waitFor(Kind::Lost, 1));
    EXPECT_EQ(events.of(Kind::Lost), Devices{device});
    EXPECT_TRUE(device->isConnected()) << "forgetting does not close the link";
}

// A link that ends without the program asking for it marks the device for removal, as forgetDevice
// does, and the next turn reports the loss.
TEST_F(BleDetector, ALostLinkForgetsTheUnit)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    unit->dropLink();
    // dropLink is told on the radio's link thread, so the removal mark can be relied on once flush
    // has returned.
    stack.radio->flush();
    EXPECT_TRUE(device->isRemovalPending());
    detector->runTurn();
    ASSERT_TRUE(events.waitFor(Kind::Lost, 1));
    EXPECT_EQ(events.of(Kind::Lost), Devices{device});
}

// Connects, disconnects on request, connects again and then drops the link. A requested disconnect
// excuses the end of its own link; the drop of the next link must still count as a loss.
TEST_F(BleDetector, ADisconnectOfAnUnconnectedUnitStillLetsALaterLossCount)
{
    const auto unit = inRange("SN1");
    const auto device = discover(*unit);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    ASSERT_EQ(device->disconnect(), ReturnValue::Ok);
    ASSERT_EQ(device->connect(), ReturnValue::Ok);

    unit->dropLink();
    stack.radio->flush();
    EXPECT_TRUE(device->isRemovalPending());
}

// An exception from the listener is caught and logged in both places it can surface here: in the
// scan report and in the detector's own turn.
TEST_F(BleDetector, AListenerThatThrowsIsLoggedAndDiscoveryGoesOn)
{
    norvik::testing::CapturingLogger log;
    // The recorder stores the event before it throws, so discover and waitFor still see each
    // report.
    events.throwing = true;
    const auto first = inRange("SN1");
    ASSERT_NE(discover(*first), nullptr);
    EXPECT_TRUE(log.waitFor("BLEDetector: listener's deviceFound threw: listener failed"));

    // Losses are reported from the detector's own thread: a throw must not end it.
    first->setAdvertising(false);
    // No runTurn is called here: moving the clock has to be enough for the detector's own thread
    // to notice the loss.
    clock.advance(16s);
    ASSERT_TRUE(events.waitFor(Kind::Lost, 1));
    EXPECT_TRUE(log.waitFor("BLEDetector: listener's deviceLost threw: listener failed"));
    // A second unit goes through the same round, because a second loss can be reported just by a
    // thread that outlived the first throw.
    const auto second = inRange("SN2");
    ASSERT_NE(discover(*second), nullptr);
    second->setAdvertising(false);
    clock.advance(16s);
    EXPECT_TRUE(events.waitFor(Kind::Lost, 2)) << "the detector's thread has ended";
    // Its thread logs no more once it is gone.
    detector.reset();
}

//==============================================================================
TEST(BleDetectorSetUp, InitAndScanResults)
{
    // The detector is declared last and so is destroyed first, while the stack, the clock and the
    // recorder it uses still exist.
    SimulatedStack stack;
    norvik::testing::ManualClock clock;
    DetectorEvents events;
    BLEDetector detector(&events, BLEDetector::defaultLostTimeoutMs, clock);

    // Before init there is no adapter, and starting and stopping are both refused with the same
    // result.
    EXPECT_EQ(detector.scanStart(), ReturnValue::BluetoothNotEnabledOrNoAdapter);
    EXPECT_EQ(detector.scanStop(), ReturnValue::BluetoothNotEnabledOrNoAdapter);
    EXPECT_FALSE(detector.isScanning());

    stack.radio->setBluetoothEnabled(false);
    EXPECT_EQ(detector.init(), ReturnValue::BluetoothNotEnabled);
    EXPECT_EQ(detector.getLastInitResult(), ReturnValue::BluetoothNotEnabled);
    stack.radio->setBluetoothEnabled(true);
    // With the radio on but no adapter, init gives a different result; scanStart does not tell the
    // two causes apart.
    stack.radio->setAdapterCount(0);
    EXPECT_EQ(detector.init(), ReturnValue::NoBluetoothAdapter);
    EXPECT_EQ(detector.scanStart(), ReturnValue::BluetoothNotEnabledOrNoAdapter);

    stack.radio->setAdapterCount(2);
    EXPECT_EQ(detector.init(), ReturnValue::Ok);
    // A failed scan start is reported as such.
    stack.radio->failScanStarts(1);
    EXPECT_EQ(detector.scanStart(), ReturnValue::Fail);
    EXPECT_FALSE(detector.isScanning());
    EXPECT_EQ(detector.scanStart(), ReturnValue::Ok);
    EXPECT_TRUE(detector.isScanning());

    // A failing init keeps the adapter it had, and its handlers.
    stack.radio->setBluetoothEnabled(false);
    EXPECT_EQ(detector.init(), ReturnValue::BluetoothNotEnabled);
    stack.radio->setBluetoothEnabled(true);
    EXPECT_EQ(detector.scanStart(), ReturnValue::Ok);
    stack.radio->bringInRange(stack.unit("SN1"));
    stack.radio->advertiseNow();
    // The report still arrives, so the scan callbacks set by the earlier successful init survived
    // the failed one.
    EXPECT_EQ(events.of(DetectorEvents::Kind::Found).size(), 1u);

    EXPECT_EQ(detector.scanStop(), ReturnValue::Ok);
    EXPECT_FALSE(detector.isScanning());
    // After deinit the detector answers as it did before its first init.
    detector.deinit();
    EXPECT_EQ(detector.scanStart(), ReturnValue::BluetoothNotEnabledOrNoAdapter);
}

// Devices are shared and may outlive their detector. Their link events and the radio's scan
// reports must then reach neither the detector nor its listener.
TEST(BleDetectorSetUp, ADetectorGoneBeforeItsDevicesLeavesThemHarmless)
{
    SimulatedStack stack;
    norvik::testing::ManualClock clock;
    DetectorEvents events;
    auto detector = std::make_unique<BLEDetector>(&events, BLEDetector::defaultLostTimeoutMs, clock);
    ASSERT_EQ(detector->init(), ReturnValue::Ok);
    ASSERT_EQ(detector->scanStart(), ReturnValue::Ok);
    const auto unit = stack.radio->bringInRange(stack.unit("SN1"));
    stack.radio->advertiseNow();
    // at(0) throws when nothing was found, which fails the test instead of reading past the end.
    const auto device = events.of(DetectorEvents::Kind::Found).at(0);

    detector.reset();
    // Drops the found report from the set-up, so the final check sees just what came after the
    // detector was gone.
    events.clear();
    ASSERT_EQ(device->connect(), ReturnValue::Ok);
    unit->dropLink();
    stack.radio->flush();
    // Tries both ways back to the detector: the dropped link's callback, delivered by the flush,
    // and then a scan report.
    stack.radio->advertiseNow();
    EXPECT_TRUE(events.events().empty());
}
