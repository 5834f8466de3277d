// The auto-connect manager with a manual wall clock: the test plays the
// message thread (process) and sets the time; the thread's waits are recorded
// and end on the test's word.

#include "views/connection/AutoConnectManager.h"
#include "clock/ManualClock.h"
#include "connection-testing/ConnectionTestSupport.h"

#include <gtest/gtest.h>

using namespace connection_testing;

namespace
{

// The ids differ only in their last character, 'A' (0x41) < 'B' (0x42) < 'b' (0x62), and that
// order decides which of several units is chosen.
const std::string unitA = "0E:00:00:00:00:0A";
const std::string unitB = "0E:00:00:00:00:0B";
// Byte-wise, lower case comes after upper case.
const std::string unitLower = "0E:00:00:00:00:0b";

// Owns a manager together with the clock, pacer, menu and store it works on. The manager is
// declared last, so it is destroyed first, while what it refers to still stands.
class AutoConnectFixture : public ::testing::Test
{
protected:
    AutoConnectFixture()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("norvik-autoconnect-" + juce::Uuid().toString());
        folder.createDirectory();
        store = std::make_unique<KnownDevicesStore>(folder.getChildFile("KnownDevices.json"), clock);
        manager.setDevicesMenu(menu);
    }

    ~AutoConnectFixture() override
    {
        manager.stop();
        folder.deleteRecursively();
    }

    // A unit in the menu; `known` puts it into the store with its auto_connect.
    void list(const std::string& id, bool known = true, bool autoConnect = true)
    {
        devices.push_back(
            std::make_shared<KalvostarDevice>(SimTransport::ble(makeUnit(norvik::sim::DeviceKind::Headphones, id))));
        // The menu gets the whole list again, so units listed earlier stay in it; one leaves only
        // when the test takes it out of devices first.
        menu.list(devices);
        if (known)
        {
            KnownDeviceRecord record;
            record.name = "NVH";
            record.win_bt_mac_addr = id;
            record.device_type = 0;
            record.auto_connect = autoConnect;
            store->updateDevice(record);
        }
        manager.requestRescan();
    }

    // Lets the first wait end and waits until a search is due.
    void armAfterFirstWait()
    {
        // The first wait has to be on record before the gate opens; the later pauses then end by
        // themselves, and the thread can mark a search as due.
        ASSERT_TRUE(pacer.waitForPauses(1));
        pacer.setGated(false);
        ASSERT_TRUE(eventually([&] { return manager.isSearchDue(); }));
    }

    void advance(std::chrono::milliseconds by) { clock.advance(by); }

    // The ids selected by process() since the last call, each with asynchronous notification.
    std::vector<std::string> chosen()
    {
        std::vector<std::string> ids;
        for (const auto& s : menu.selections())
        {
            EXPECT_EQ(s.notification, juce::sendNotificationAsync);
            ids.push_back(s.id);
        }
        menu.clearSelections();
        return ids;
    }

    // The next due search: waits for the thread to mark it, then runs it.
    std::vector<std::string> search()
    {
        // A search is only marked by the thread; process() carries it out, here on the test's
        // thread. An empty result leaves it due, so the next call need not wait for another mark.
        EXPECT_TRUE(eventually([&] { return manager.isSearchDue(); }));
        manager.process();
        return chosen();
    }

    norvik::testing::ManualClock clock;
    TestPacer pacer;
    FakeDevicesMenu menu;
    juce::File folder;
    std::unique_ptr<KnownDevicesStore> store;
    std::vector<std::shared_ptr<KalvostarDevice>> devices;
    // The store is asked for through a function, because it is created only in the constructor's
    // body, after the manager.
    AutoConnectManager manager{clock, pacer, [this] { return store.get(); }};
};

using Ids = std::vector<std::string>;

} // namespace

// The unit is first seen a minute before the thread starts, so its 5 s in the list are long over
// and only the thread's first wait can hold the choice back.
TEST_F(AutoConnectFixture, WaitsFiveSecondsThenPacesInTurnsOf100ms)
{
    list(unitA);
    manager.process();
    advance(std::chrono::minutes(1));
    manager.startThread();
    ASSERT_TRUE(pacer.waitForPauses(1));
    manager.process();
    EXPECT_TRUE(chosen().empty()) << "nothing during the first wait";
    EXPECT_FALSE(manager.isArmed());

    armAfterFirstWait();
    EXPECT_EQ(search(), Ids{unitA});
    const auto pauses = pacer.recorded();
    EXPECT_EQ(pauses.front(), 5000ms);
    EXPECT_EQ(pauses.back(), 100ms);
    EXPECT_FALSE(manager.isArmed());
    EXPECT_FALSE(manager.isSearchDue());
}

// Boundary of the listing rule, counted from the first process(): nothing at 4000 ms or 5000 ms,
// the unit at 5001 ms.
TEST_F(AutoConnectFixture, AUnitIsChosenOnlyOnceListedForMoreThanFiveSeconds)
{
    list(unitA);
    manager.process(); // first seen now
    manager.startThread();
    armAfterFirstWait();

    advance(4000ms);
    EXPECT_TRUE(search().empty());
    advance(1000ms);
    EXPECT_TRUE(search().empty()) << "exactly 5 s is not more than 5 s";
    EXPECT_TRUE(manager.isSearchDue()) << "the search is repeated at every call";
    advance(1ms);
    EXPECT_EQ(search(), Ids{unitA});
}

// Listed as B, b, A: the winner is neither the first nor the last in the menu, so only the
// comparison of ids can have picked it.
TEST_F(AutoConnectFixture, OfSeveralEligibleUnitsTheGreatestIdWins)
{
    list(unitB);
    list(unitLower);
    list(unitA);
    manager.process();
    advance(std::chrono::minutes(1));
    manager.startThread();
    armAfterFirstWait();

    EXPECT_EQ(search(), Ids{unitLower});
}

// B and A fail at the same clock time, so neither is eligible at 30 s or 60 s. One millisecond
// later both are, and B wins again by its greater id.
TEST_F(AutoConnectFixture, AFailedUnitIsRetriedAfter60sWhileAnotherIsChosenAtOnce)
{
    list(unitA);
    list(unitB);
    manager.process();
    advance(std::chrono::minutes(1));
    manager.startThread();
    armAfterFirstWait();
    ASSERT_EQ(search(), Ids{unitB});
    // hold() plays the connect that follows a choice; the failed result then arms the manager
    // again without a new first wait.
    manager.hold();

    manager.reportConnectResult(false, unitB);
    EXPECT_TRUE(manager.isArmed());
    EXPECT_EQ(search(), Ids{unitA}) << "the failed unit is skipped";
    manager.hold();
    manager.reportConnectResult(false, unitA);

    advance(30s);
    EXPECT_TRUE(search().empty());
    advance(30s);
    EXPECT_TRUE(search().empty()) << "exactly 60 s is not more than 60 s";
    advance(1ms);
    EXPECT_EQ(search(), Ids{unitB});
}

// A lost unit is barred whatever the time: a rescan and a whole hour do not bring it back, only
// restart() does.
TEST_F(AutoConnectFixture, AUnitDisconnectedThroughTheQueueIsNotChosenAgainUntilRestart)
{
    list(unitA);
    manager.process();
    advance(std::chrono::minutes(1));
    manager.startThread();
    armAfterFirstWait();
    ASSERT_EQ(search(), Ids{unitA});
    manager.hold();
    manager.reportConnectResult(true, unitA);

    manager.reportDeviceLost(unitA);
    manager.rescanAndArm();
    advance(std::chrono::hours(1));
    EXPECT_TRUE(search().empty());
    EXPECT_TRUE(search().empty());

    // The first-seen time stays: the unit is chosen as soon as the thread arms again.
    pacer.setGated(true);
    // The gate is closed beforehand, so that the new thread stays in its first wait while
    // process() is shown to choose nothing.
    manager.restart();
    // The new thread's first wait.
    ASSERT_TRUE(eventually([&] { return pacer.recorded().back() == 5000ms; }));
    manager.process();
    EXPECT_TRUE(chosen().empty());
    pacer.setGated(false);
    EXPECT_EQ(search(), Ids{unitA});
}

// The units here have been listed for an hour, so only the store's answer can keep them from being
// chosen: a record without auto_connect, no record, or no store at all.
TEST_F(AutoConnectFixture, UnitsTheStoreDoesNotMarkAreNeverChosen)
{
    struct Case
    {
        const char* what;
        bool known;
        bool autoConnect;
        bool withStore;
    };
    for (const auto& c : {Case{"auto_connect false", true, false, true},
                          Case{"unknown to the store", false, false, true}, Case{"no store", true, true, false}})
    {
        SCOPED_TRACE(c.what);
        norvik::testing::ManualClock caseClock;
        TestPacer casePacer(false);
        FakeDevicesMenu caseMenu;
        auto device = std::make_shared<KalvostarDevice>(
            SimTransport::ble(makeUnit(norvik::sim::DeviceKind::Headphones, "0E:00:00:00:00:C1")));
        caseMenu.list({device});
        KnownDevicesStore caseStore(folder.getChildFile(juce::String("case-") + c.what + ".json"), caseClock);
        if (c.known)
        {
            KnownDeviceRecord record;
            record.win_bt_mac_addr = "0E:00:00:00:00:C1";
            record.auto_connect = c.autoConnect;
            caseStore.updateDevice(record);
        }
        AutoConnectManager caseManager(caseClock, casePacer,
                                       [&]() -> KnownDevicesStore* { return c.withStore ? &caseStore : nullptr; });
        caseManager.setDevicesMenu(caseMenu);
        caseManager.requestRescan();
        caseManager.process();
        caseClock.advance(std::chrono::hours(1));
        caseManager.startThread();
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(eventually([&] { return caseManager.isSearchDue(); }));
            caseManager.process();
        }
        EXPECT_TRUE(caseMenu.selections().empty());
        EXPECT_TRUE(caseManager.isSearchDue()) << "the search stays due";
        caseManager.stop();
    }
}

// The connected result comes before the thread starts. Five recorded pauses cover the first wait
// and four further turns, none of which may arm.
TEST_F(AutoConnectFixture, AHeldManagerWithAConnectedUnitDoesNotArmAtItsStart)
{
    list(unitA);
    manager.process();
    manager.hold();
    manager.reportConnectResult(true, unitA);
    manager.startThread();
    ASSERT_TRUE(pacer.waitForPauses(1));
    pacer.setGated(false);
    ASSERT_TRUE(pacer.waitForPauses(5));
    EXPECT_FALSE(manager.isArmed());
    EXPECT_FALSE(manager.isSearchDue());

    manager.stop();
    EXPECT_FALSE(manager.isThreadRunning());
}

// B has the greater id and would win, so the choice of A shows that the mark for removal is
// heeded.
TEST_F(AutoConnectFixture, UnitsLeavingTheMenuOrBeingRemovedAreForgotten)
{
    list(unitA);
    list(unitB);
    manager.process();
    advance(std::chrono::minutes(1));
    devices[1]->markForRemoval();
    manager.requestRescan();
    manager.startThread();
    armAfterFirstWait();
    EXPECT_EQ(search(), Ids{unitA}) << "a unit being removed is passed over";

    // B comes back: it is new again and must be listed 5 s first.
    devices.pop_back();
    list(unitB);
    // A's failure arms the manager and starts A's own 60 s, so 5001 ms later B is the only
    // eligible unit.
    manager.hold();
    manager.reportConnectResult(false, unitA);
    EXPECT_TRUE(search().empty());
    advance(5001ms);
    EXPECT_EQ(search(), Ids{unitB});
}
