// The connect queue: how queueing keeps the queue short, and the worker over
// simulated units. The test thread is the message thread; it dispatches
// messages while it waits, so the worker can take the message-manager lock.

#include "views/connection/ConnectQueueManager.h"
#include "connection-testing/ConnectionTestSupport.h"
#include "ui/tables/CodeTexts.h"

#include <gtest/gtest.h>

#include <future>

using namespace connection_testing;
using norvik::kalvostar::ReturnValue;
using Request = ConnectQueueManager::ConnectRequest;
using Op = SimTransport::Op;

namespace
{

// The table test queues requests on a manager whose thread is not started, so the list it reads
// back is purely what queueing made of the calls. The fixture tests start the worker, then either
// let its turns end or hold or stop it in the middle of one. They judge it by what it leaves
// behind: the results its callbacks recorded, the menu selections, the log lines and the units'
// own connection state. The callbacks run on the worker, so their results pass through a mutex to
// the test thread.
constexpr auto C = ConnectQueueManager::connectRequest;
constexpr auto D = ConnectQueueManager::disconnectRequest;

// One call to make: kind C goes to enqueueConnect, any other kind to enqueueDisconnect.
struct Step
{
    int kind;
    std::string id;
};

} // namespace

TEST(ConnectQueueManager, QueueingKeepsOnlyWhatDecidesTheLastConnectedUnit)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<Request> queue;
    };
    // With C A queued, C B first adds D A, giving C A, D A, C B; a second C B then adds nothing.
    // After a disconnect there is no unit to release, so C B behind D U adds only itself. A
    // disconnect takes its id from the connect before it, which turns D X after C A into D A, and
    // a second disconnect in a row is dropped.
    const std::vector<Case> cases = {
        {"connect on an empty queue", {{C, "A"}}, {{C, "A"}}},
        {"connect of the unit already connected last", {{C, "A"}, {C, "A"}}, {{C, "A"}}},
        {"connect of another unit", {{C, "A"}, {C, "B"}}, {{C, "A"}, {D, "A"}, {C, "B"}}},
        {"three units in a row", {{C, "A"}, {C, "B"}, {C, "C"}}, {{C, "A"}, {D, "A"}, {C, "B"}, {D, "B"}, {C, "C"}}},
        {"the same unit after another", {{C, "A"}, {C, "B"}, {C, "B"}}, {{C, "A"}, {D, "A"}, {C, "B"}}},
        {"disconnect on an empty queue", {{D, "X"}}, {{D, "X"}}},
        {"disconnect after a connect names that connect", {{C, "A"}, {D, "X"}}, {{C, "A"}, {D, "A"}}},
        {"two disconnects", {{D, "X"}, {D, "Y"}}, {{D, "X"}}},
        {"the main view's pair", {{D, "U"}, {C, "B"}}, {{D, "U"}, {C, "B"}}},
        {"connect after a disconnect", {{C, "A"}, {D, "A"}, {C, "A"}}, {{C, "A"}, {D, "A"}, {C, "A"}}},
        {"empty ids", {{C, ""}, {D, ""}}, {}},
        {"an empty id changes nothing", {{C, "A"}, {D, ""}, {C, ""}}, {{C, "A"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConnectQueueManager queue;
        for (const auto& step : c.steps)
        {
            if (step.kind == C)
                queue.enqueueConnect(step.id);
            else
                queue.enqueueDisconnect(step.id);
        }
        // Nothing takes requests out here, so busy must follow from the queue alone: true as soon
        // as one request waits, even with no thread to serve it.
        EXPECT_EQ(queue.getQueuedRequests(), c.queue);
        EXPECT_EQ(queue.isBusy(), !c.queue.empty());
    }
}

namespace
{

struct Result
{
    ReturnValue code;
    std::string id;
};

// A queue wired to a fake device manager and menu, with callbacks that record
// their results; units are made on demand.
class QueueFixture : public ::testing::Test
{
protected:
    QueueFixture()
    {
        queue.setDeviceManager(&manager);
        queue.setDevicesMenu(&menu);
        queue.setOnConnectResult([this](ReturnValue r, std::weak_ptr<KalvostarDevice> d) { record(connects, r, d); });
        queue.setOnDisconnectResult([this](ReturnValue r, std::weak_ptr<KalvostarDevice> d)
                                    { record(disconnects, r, d); });
    }

    // Stops the worker while the members its callbacks write to through "this" still exist, also
    // when an ASSERT left the test early.
    ~QueueFixture() override { queue.stopThread(); }

    // Units land in "devices" in the order of these calls, so devices[0] is the first one added.
    // The transport is returned for tests that set up failures or hooks on it.
    std::shared_ptr<SimTransport> addUnit(const std::string& id)
    {
        auto transport = SimTransport::ble(makeUnit(norvik::sim::DeviceKind::Headphones, id));
        auto device = std::make_shared<KalvostarDevice>(transport);
        manager.add(device);
        devices.push_back(device);
        return transport;
    }

    // Runs on the worker. A unit that is already gone is recorded with an empty id, so the result
    // still counts.
    void record(std::vector<Result>& into, ReturnValue r, const std::weak_ptr<KalvostarDevice>& d)
    {
        const auto device = d.lock();
        const std::lock_guard lock(mutex);
        into.push_back({r, device != nullptr ? device->getBleAddress() : std::string()});
    }

    // Returns a copy made under the lock, so a test can index into it while the worker may still
    // be adding results.
    std::vector<Result> connectResults() const
    {
        const std::lock_guard lock(mutex);
        return connects;
    }

    std::vector<Result> disconnectResults() const
    {
        const std::lock_guard lock(mutex);
        return disconnects;
    }

    // Dispatching is what lets the worker finish: its turn needs the message thread for the log
    // and the menu, and a plain wait here would hold it up. A request counts as busy until its
    // turn ends, so once this returns true the results, log and menu can be compared without
    // further waiting.
    bool idle()
    {
        return eventuallyDispatching([&] { return !queue.isBusy(); });
    }

    LockedLogger log;
    FakeDeviceManager manager;
    FakeDevicesMenu menu;
    std::vector<std::shared_ptr<KalvostarDevice>> devices;
    // Guards "connects" and "disconnects"; mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<Result> connects;
    std::vector<Result> disconnects;
    // Last: stopped before the rest goes.
    ConnectQueueManager queue;
};

const std::string unitA = "0E:00:00:00:00:0A";
const std::string unitB = "0E:00:00:00:00:0B";

} // namespace

TEST_F(QueueFixture, AConnectedUnitIsReportedAndShownSelectedWithoutNotification)
{
    addUnit(unitA);
    queue.startThread();
    queue.enqueueConnect(unitA);
    ASSERT_TRUE(idle());

    ASSERT_EQ(connectResults().size(), 1u);
    EXPECT_EQ(connectResults()[0].code, ReturnValue::Ok);
    EXPECT_EQ(connectResults()[0].id, unitA);
    ASSERT_EQ(menu.selections().size(), 1u);
    EXPECT_EQ(menu.selections()[0].id, unitA);
    // The selection only shows what has already happened, so the menu must not announce it as a
    // change.
    EXPECT_EQ(menu.selections()[0].notification, juce::dontSendNotification);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(devices[0]->isConnected());
}

TEST_F(QueueFixture, ADisconnectAndAConnectTakeOneTurnEach)
{
    addUnit(unitA);
    addUnit(unitB);
    // Connected directly, not through the queue, so that the queued disconnect has a live
    // connection to end.
    ASSERT_EQ(devices[0]->connect(), ReturnValue::Ok);
    queue.enqueueDisconnect(unitA);
    queue.enqueueConnect(unitB);
    // Started only after both requests are queued, so the worker meets them as the pair D A, C B.
    queue.startThread();
    ASSERT_TRUE(idle());

    ASSERT_EQ(disconnectResults().size(), 1u);
    EXPECT_EQ(disconnectResults()[0].id, unitA);
    EXPECT_EQ(disconnectResults()[0].code, ReturnValue::Ok);
    ASSERT_EQ(connectResults().size(), 1u);
    EXPECT_EQ(connectResults()[0].id, unitB);
    EXPECT_FALSE(devices[0]->isConnected());
    EXPECT_TRUE(devices[1]->isConnected());
    ASSERT_EQ(menu.selections().size(), 1u) << "a disconnect leaves the menu as it is";
    EXPECT_EQ(menu.selections()[0].id, unitB);
}

TEST_F(QueueFixture, AFailedConnectIsLoggedAndNotSelected)
{
    addUnit(unitA)->failNext(Op::Connect, "", ReturnValue::BleConnectError);
    queue.startThread();
    queue.enqueueConnect(unitA);
    ASSERT_TRUE(idle());

    // A failure is still handed to the callback with its own code; only the menu selection is left
    // out.
    ASSERT_EQ(connectResults().size(), 1u);
    EXPECT_EQ(connectResults()[0].code, ReturnValue::BleConnectError);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{std::string("connect failed: ") + resultCodeText(ReturnValue::BleConnectError)});
    EXPECT_TRUE(menu.selections().empty());
}

TEST_F(QueueFixture, AConnectThatThrowsFailsAndTheWorkerGoesOn)
{
    addUnit(unitA)->throwNext(Op::Connect, "");
    addUnit(unitB);
    queue.startThread();
    queue.enqueueConnect(unitA);
    // While A's request is still queued, this also queues a disconnect of A ahead of B. The checks
    // below therefore count connect results only.
    queue.enqueueConnect(unitB);
    ASSERT_TRUE(idle());

    ASSERT_EQ(connectResults().size(), 2u);
    // An exception has no result code of its own, so it is reported and logged as Fail.
    EXPECT_EQ(connectResults()[0].code, ReturnValue::Fail);
    EXPECT_EQ(connectResults()[1].code, ReturnValue::Ok);
    EXPECT_EQ(connectResults()[1].id, unitB);
    EXPECT_EQ(log.count(std::string("connect failed: ") + resultCodeText(ReturnValue::Fail)), 1);
}

TEST_F(QueueFixture, AUnitThatNeedsAFirmwareUpdateCountsAsConnected)
{
    addUnit(unitA)->simulatedUnit().setValue("/gap/comm_state", "15");
    queue.startThread();
    queue.enqueueConnect(unitA);
    ASSERT_TRUE(idle());

    ASSERT_EQ(connectResults().size(), 1u);
    // The code is not Ok, yet the worker treats it as a success: no log line, and the unit is
    // selected.
    EXPECT_EQ(connectResults()[0].code, ReturnValue::FirmwareUpdateRequired);
    EXPECT_TRUE(log.lines().empty());
    ASSERT_EQ(menu.selections().size(), 1u);
    EXPECT_EQ(menu.selections()[0].id, unitA);
}

TEST_F(QueueFixture, ARequestForAnUnknownUnitIsDroppedSilently)
{
    queue.startThread();
    queue.enqueueConnect(unitA);
    ASSERT_TRUE(idle());

    // One look-up shows that the worker did take the request and found no unit, rather than never
    // having reached it.
    EXPECT_EQ(manager.lookUpCount(), 1);
    EXPECT_TRUE(connectResults().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(menu.selections().empty());
}

TEST_F(QueueFixture, WithoutADeviceManagerNothingIsCalled)
{
    const auto transport = addUnit(unitA);
    // A second manager without setDeviceManager. The unit exists in the fixture's manager, so a
    // connect count of 0 shows that the orphan had no way to reach it.
    ConnectQueueManager orphan;
    orphan.setOnConnectResult([this](ReturnValue r, std::weak_ptr<KalvostarDevice> d) { record(connects, r, d); });
    orphan.startThread();
    orphan.enqueueConnect(unitA);
    ASSERT_TRUE(eventuallyDispatching([&] { return !orphan.isBusy(); }));
    orphan.stopThread();

    EXPECT_EQ(transport->connects(), 0);
    EXPECT_TRUE(connectResults().empty());
}

TEST_F(QueueFixture, BusyUntilTheEndOfTheTurnOfTheLastRequest)
{
    const auto transport = addUnit(unitA);
    std::promise<void> connecting;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the worker inside the unit's connect. The hook may run only once, as a second
    // set_value on the same promise would throw.
    transport->setConnectHook(
        [&]
        {
            connecting.set_value();
            released.wait();
        });
    queue.startThread();
    queue.enqueueConnect(unitA);
    // From here on the worker is known to be in the middle of its turn, so the next two checks
    // don't depend on timing. Both are EXPECTs, so a failure still reaches the release below.
    connecting.get_future().wait();

    EXPECT_TRUE(queue.isBusy());
    EXPECT_EQ(queue.getQueuedRequests(), (std::vector<Request>{{C, unitA}})) << "queued until its turn ends";
    release.set_value();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(queue.getQueuedRequests().empty());
    EXPECT_EQ(connectResults().size(), 1u);
}

TEST_F(QueueFixture, AStopWhileWaitingForTheMessageThreadSkipsTheLogAndTheMenu)
{
    addUnit(unitA)->failNext(Op::Connect, "", ReturnValue::BleConnectError);
    queue.startThread();
    queue.enqueueConnect(unitA);
    // The message thread (this one) does not dispatch: the worker waits for it.
    ASSERT_TRUE(eventually([&] { return !connectResults().empty(); }));

    // The stop has to end the worker's wait for the message thread, because this thread is blocked
    // in the call and dispatches nothing.
    queue.stopThread();
    EXPECT_FALSE(queue.isThreadRunning());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(menu.selections().empty());
    EXPECT_FALSE(queue.isBusy()) << "the request is still removed";
}
