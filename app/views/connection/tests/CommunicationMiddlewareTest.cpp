// The middleware and its device thread over simulated units: passes run one
// at a time on the test's word (TestPacer), and what reaches the unit is read
// back from the unit's own record of received requests.

#include "views/connection/CommunicationMiddleware.h"
#include "clock/ManualClock.h"
#include "connection-testing/ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <variant>

using namespace connection_testing;
using norvik::kalvostar::ReturnValue;
using norvik::sim::DeviceKind;
using Half = SimTransport::Half;
using Op = SimTransport::Op;
using ParamValue = CommunicationMiddleware::ParamValue;

namespace
{

constexpr int gainId = 32;
constexpr int muteId = 33;
constexpr int powerId = 37;

// One unit connected over one transport and attached to a middleware whose
// thread has not started yet; the views' callback records what it gets.
struct Rig
{
    struct Received
    {
        int id;
        ParamValue value;
    };

    // With connect false the device stays without a session, and so without a parameter map.
    // Otherwise the order matters: the unit is connected first because the map comes from its
    // session, and the callback is set before setDevice() so that it gets what the attach
    // publishes.
    explicit Rig(Half half, DeviceKind kind = DeviceKind::Headphones, int periodMs = 200, bool connect = true)
        : unit(makeUnit(kind)), transport(std::make_shared<HookedTransport>(half, unit)),
          device(std::make_shared<KalvostarDevice>(transport))
    {
        if (connect)
        {
            EXPECT_EQ(device->connect(), ReturnValue::Ok);
        }
        middleware = std::make_unique<CommunicationMiddleware>(kind == DeviceKind::Headphones ? 0 : 2, periodMs,
                                                               norvik::systemClock(), pacer);
        middleware->onParameterChanged = [this](int id, ParamValue value)
        {
            received.push_back({id, std::move(value)});
            return true;
        };
        // The true keeps the device thread from starting by itself, so a test can queue values
        // before the first pass; startDeviceThread() starts it all the same.
        middleware->setDevice(device, true);
        // What the attach found different from a map's start bytes (the
        // unit's stored profiles) is handed over now, before any test step.
        middleware->timerCallback();
        // From here on the records count only what the test itself causes. The unit's list of sets
        // is not emptied, so its length is kept and writes() begins behind it.
        transport->clearExchanges();
        received.clear();
        setsBefore = unit->receivedSets().size();
    }

    // The hook goes first because it can refer to locals of the test, which are destroyed before
    // the rig. The middleware goes next, by hand: received is declared after it and would
    // otherwise be destroyed while the callback can still fill it.
    ~Rig()
    {
        transport->onRead = nullptr;
        middleware.reset();
    }

    // Lets the thread run up to the end of pass n (counted from 1 since it
    // started) and waits there.
    void runPasses(std::size_t n)
    {
        // Pass n ends in pause n, once the pauses before it have been let go.
        if (n > released + 1)
        {
            // After runPasses(1), runPasses(3) allows 3 - 1 - 0 = 2 pauses, so passes 2 and 3 run
            // and the thread stands in pause 3. An n already reached allows nothing.
            pacer.allow(static_cast<int>(n - 1 - released));
            released = n - 1;
        }
        ASSERT_TRUE(pacer.waitForPauses(n));
    }

    // What the unit was sent for one message since the rig was made, as texts up to the first zero byte.
    std::vector<std::string> writes(const std::string& name) const
    {
        std::vector<std::string> values;
        const auto sets = unit->receivedSets();
        for (std::size_t i = setsBefore; i < sets.size(); ++i)
            if (sets[i].name == name)
                values.push_back(std::string(sets[i].value.c_str()));
        return values;
    }

    int reads(const std::string& name) const { return countOf(transport->exchanges(), "get " + name); }

    std::vector<std::string> textsFor(int id) const
    {
        std::vector<std::string> texts;
        for (const auto& r : received)
            if (r.id == id && std::holds_alternative<std::string>(r.value))
                texts.push_back(std::get<std::string>(r.value).c_str());
        return texts;
    }

    TestPacer pacer;
    std::shared_ptr<norvik::sim::SimulatedUnit> unit;
    std::shared_ptr<HookedTransport> transport;
    std::shared_ptr<KalvostarDevice> device;
    std::unique_ptr<CommunicationMiddleware> middleware;
    std::vector<Received> received;
    std::size_t setsBefore = 0;
    std::size_t released = 0;
};

} // namespace

// A message holds one waiting value, so the second set replaces the first and the unit gets "7"
// without ever seeing "3". The two further passes show that a written value is not sent again.
TEST(CommunicationMiddleware, TwoSetsBeforeAPassWriteOnceWithTheSecondValue)
{
    Rig rig(Half::Ble);
    rig.middleware->setParameter(gainId, std::string("3"));
    rig.middleware->setParameter(gainId, std::string("7"));

    rig.middleware->startDeviceThread();
    rig.runPasses(1);
    EXPECT_EQ(rig.writes("gain"), std::vector<std::string>{"7"});
    EXPECT_EQ(rig.middleware->getLastTickResult(), 0);

    rig.runPasses(3);
    EXPECT_EQ(rig.writes("gain"), std::vector<std::string>{"7"}) << "written once only";
}

// The read and the user's set cross inside one tick. The waiting 10 has to win over the unit's 5:
// 5 may neither reach the view nor stay in the map, and 10 is what the unit gets.
TEST(CommunicationMiddleware, AValueSetDuringATickIsNotOverwrittenByTheUnitsOldValue)
{
    Rig rig(Half::Ble);
    rig.unit->setValue("gain", "5");
    rig.middleware->requestRead(gainId);
    // The user turns the knob while the tick reads the unit's old value.
    std::atomic<bool> setDuringRead{false};
    rig.transport->onRead = [&](const std::string& name)
    {
        // The exchange() lets only the first read of gain turn the knob, so the hook cannot cause
        // a second write.
        if (name == "gain" && !setDuringRead.exchange(true))
            rig.middleware->setParameter(gainId, std::string("10"));
    };

    rig.middleware->startDeviceThread();
    rig.runPasses(3);
    rig.middleware->timerCallback();

    EXPECT_TRUE(setDuringRead);
    EXPECT_EQ(rig.reads("gain"), 1);
    for (const auto& text : rig.textsFor(gainId))
        EXPECT_NE(text, "5") << "the unit's old value reached the view";
    EXPECT_EQ(rig.writes("gain"), std::vector<std::string>{"10"});

    const auto params = rig.middleware->getSharedParams();
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(std::get<std::string>(params->find(gainId)->value).c_str(), "10");
}

// Here the read is over and its 5 is already published when the user sets 10, so the set itself
// has to withdraw it. The second hand-over, after two more passes, shows that it does not come
// later either.
TEST(CommunicationMiddleware, AUnitValueStillWaitingForTheViewsIsDroppedByTheUsersWrite)
{
    Rig rig(Half::Ble);
    rig.unit->setValue("gain", "5");
    rig.middleware->requestRead(gainId);
    rig.middleware->startDeviceThread();
    // Read and published by the first pass; the views have not taken it yet.
    rig.runPasses(2);
    rig.middleware->setParameter(gainId, std::string("10"));
    rig.middleware->handOverFromOwnerTimer();
    rig.runPasses(4);
    rig.middleware->handOverFromOwnerTimer();

    for (const auto& text : rig.textsFor(gainId))
        EXPECT_NE(text, "5") << "the unit's older value reached the views after the user's";
    EXPECT_EQ(rig.writes("gain"), std::vector<std::string>{"10"});
}

// Handing a value over uses it up: the second callback finds nothing new to report.
TEST(CommunicationMiddleware, AValueReadFromTheUnitReachesTheViewsOnce)
{
    Rig rig(Half::Ble);
    rig.unit->setValue("gain", "5");
    rig.middleware->requestRead(gainId);

    rig.middleware->startDeviceThread();
    rig.runPasses(2);
    rig.middleware->timerCallback();
    rig.middleware->timerCallback();

    EXPECT_EQ(rig.textsFor(gainId), std::vector<std::string>{"5"});
}

// refreshButtonConfig() puts the read one pass off, and that read uses the request up: passes 3
// and 4 read nothing more.
TEST(CommunicationMiddleware, ButtonConfigIsReadBackByTheSecondPass)
{
    Rig rig(Half::Ble);
    rig.middleware->refreshButtonConfig();

    rig.middleware->startDeviceThread();
    rig.runPasses(1);
    EXPECT_EQ(rig.reads("button_config"), 0) << "not by the first pass";
    rig.runPasses(2);
    EXPECT_EQ(rig.reads("button_config"), 1) << "by the second";
    rig.runPasses(4);
    EXPECT_EQ(rig.reads("button_config"), 1) << "once";
}

// Stopping is allowed without a running thread and still has an effect: the read queued before it
// is lost. The three passes afterwards are one more than that read would have needed.
TEST(CommunicationMiddleware, StoppingAStoppedThreadLogsNothingButEmptiesTheReadBackQueue)
{
    Rig rig(Half::Ble);
    // Made after the rig, so lines logged while connecting and attaching do not count.
    LockedLogger log;
    rig.middleware->refreshButtonConfig();

    rig.middleware->stopDeviceThread();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(rig.middleware->getLastTickResult(), 0);

    rig.middleware->startDeviceThread();
    rig.runPasses(3);
    EXPECT_EQ(rig.reads("button_config"), 0);
}

// The pause after this error is a fixed 1500 ms, neither a minimum nor an addition: it is longer
// than a period of 50 or 200 ms and shorter than one of 2000 ms. The next pass succeeds and
// returns to the normal pace.
TEST(CommunicationMiddleware, UsbError22SlowsTheNextPassTo1500msWhateverThePeriod)
{
    for (const int periodMs : {50, 200, 2000})
    {
        SCOPED_TRACE(periodMs);
        Rig rig(Half::Usb, DeviceKind::Headphones, periodMs);
        // The first read of the first tick: the unit answers status 13.
        rig.transport->failNext(Op::Get, "", ReturnValue::UsbGap9Error);

        rig.middleware->startDeviceThread();
        rig.runPasses(1);
        EXPECT_EQ(rig.middleware->getLastTickResult(), 22);
        rig.runPasses(2);
        EXPECT_EQ(rig.middleware->getLastTickResult(), 0);

        const auto pauses = rig.pacer.recorded();
        ASSERT_GE(pauses.size(), 2u);
        EXPECT_EQ(pauses[0], 1500ms);
        // After a pass without the error: the period less the pass's own time.
        EXPECT_LE(pauses[1], std::chrono::milliseconds(periodMs));
        // Only the 2000 ms period can tell the normal pace from a repeated error pause. The check
        // needs the pass to take less than 500 ms of real time.
        if (periodMs > 1500)
        {
            EXPECT_GT(pauses[1], 1500ms);
        }
    }
}

// The three lines in this order also show that stopDeviceThread() has waited for the end: the
// thread's "exiting ok" is there when the call returns.
TEST(CommunicationMiddleware, TheThreadLogsItsStartAndStopUnderItsDeviceTypeName)
{
    struct Case
    {
        DeviceKind kind;
        std::string tickName;
    };
    for (const auto& c :
         {Case{DeviceKind::Headphones, "DeviceThread NVH"}, Case{DeviceKind::Transmitter, "DeviceThread NV TX"}})
    {
        SCOPED_TRACE(c.tickName);
        Rig rig(Half::Usb, c.kind);
        LockedLogger log;
        rig.middleware->startDeviceThread();
        rig.runPasses(1);
        rig.middleware->stopDeviceThread();

        EXPECT_EQ(log.lines(), (std::vector<std::string>{c.tickName + " start", c.tickName + " want to stop",
                                                         c.tickName + " exiting ok"}));
        EXPECT_FALSE(rig.middleware->isDeviceThreadRunning());
    }
}

// The hook blocks the thread inside its read, so the stop cannot be noticed. stopDeviceThread()
// gives up after 300 ms and returns with the thread still running; the thread sees the request
// once the read ends and then exits without a pause.
TEST(CommunicationMiddleware, AThreadBusyInATickIsReportedAfter300msAndEndsByItself)
{
    LockedLogger log;
    Rig rig(Half::Ble);
    rig.middleware->requestRead(gainId);
    std::promise<void> inTick;
    std::promise<void> release;
    auto released = release.get_future().share();
    rig.transport->onRead = [&](const std::string& name)
    {
        if (name != "gain")
            return;
        inTick.set_value();
        released.wait();
    };

    rig.middleware->startDeviceThread();
    inTick.get_future().wait();
    rig.middleware->stopDeviceThread();

    EXPECT_EQ(log.count("DeviceThread NVH did NOT stop within 300 ms - still running"), 1);
    EXPECT_TRUE(rig.middleware->isDeviceThreadRunning()) << "not killed";
    release.set_value();
    // This wait also keeps the promises alive until the hook is done with them, as they are
    // destroyed before the rig.
    EXPECT_TRUE(eventually([&] { return !rig.middleware->isDeviceThreadRunning(); }));
    EXPECT_EQ(log.count("DeviceThread NVH exiting ok"), 1);
    EXPECT_TRUE(rig.pacer.recorded().empty()) << "it ends at its stop check, without waiting";
}

// The refused value must be discarded rather than kept for another try: one that stayed would log
// in each of the three passes. It also may not end the pass or count as a failure, so mute is
// still written and the tick result is 0.
TEST(CommunicationMiddleware, AValueTheParameterLayerRefusesIsDroppedWithOneLogLine)
{
    LockedLogger log;
    Rig rig(Half::Ble);
    // "gain" is a text message: a float does not pack.
    rig.middleware->setParameter(gainId, 1.5f);
    rig.middleware->setParameter(muteId, std::string("1"));

    rig.middleware->startDeviceThread();
    rig.runPasses(3);
    EXPECT_EQ(log.countContaining("\"gain\""), 1);
    EXPECT_EQ(rig.writes("mute"), std::vector<std::string>{"1"}) << "later entries are still written";
    EXPECT_TRUE(rig.writes("gain").empty());
    EXPECT_EQ(rig.middleware->getLastTickResult(), 0);

    rig.middleware->setParameter(gainId, std::string("4"));
    rig.runPasses(4);
    EXPECT_EQ(rig.writes("gain"), std::vector<std::string>{"4"}) << "the entry takes new values";
    EXPECT_EQ(log.countContaining("\"gain\""), 1);
}

// setLocalParameter() changes what the views get, not the unit. Of the two values for 40 only
// "second" is left, 7 comes before 40 although it was set later, and id 132 is not in the map and
// is ignored.
TEST(CommunicationMiddleware, TheTimerHandsOverTheLastValueOfEachSlotInIdOrder)
{
    Rig rig(Half::Ble);
    rig.middleware->setLocalParameter(40, "first");
    rig.middleware->setLocalParameter(40, "second");
    rig.middleware->setLocalParameter(7, "3");
    rig.middleware->setLocalParameter(gainId + 100, "no such id");

    rig.middleware->startDeviceThread();
    rig.runPasses(1);
    rig.middleware->timerCallback();

    ASSERT_EQ(rig.received.size(), 2u);
    EXPECT_EQ(rig.received[0].id, 7);
    EXPECT_STREQ(std::get<std::string>(rig.received[0].value).c_str(), "3");
    EXPECT_EQ(rig.received[1].id, 40);
    EXPECT_STREQ(std::get<std::string>(rig.received[1].value).c_str(), "second");
    EXPECT_TRUE(rig.writes("/gap/EQ0").empty()) << "local values are not written";
    EXPECT_TRUE(rig.writes("/gap/sound_profile").empty());

    rig.received.clear();
    rig.middleware->timerCallback();
    EXPECT_TRUE(rig.received.empty());

    // Reaches the callback at once, without a pass or a timer call, and as a number instead of a
    // text.
    rig.middleware->reportPowerOff();
    ASSERT_EQ(rig.received.size(), 1u);
    EXPECT_EQ(rig.received[0].id, powerId);
    EXPECT_EQ(std::get<int32_t>(rig.received[0].value), 0);
}

// The start is not suppressed here, so it is the missing session that keeps the thread stopped, at
// setDevice() as well as at resume(). Without a map no name has an id, hence -1.
TEST(CommunicationMiddleware, AUnitWithoutParameterApiLeavesTheThreadStopped)
{
    norvik::testing::ManualClock clock;
    Rig rig(Half::Ble, DeviceKind::Headphones, 200, false);
    CommunicationMiddleware middleware(0, 200, clock, rig.pacer);

    middleware.setDevice(rig.device, false);
    EXPECT_FALSE(middleware.isDeviceThreadRunning());
    EXPECT_EQ(middleware.getParamId("gain"), -1);
    middleware.resume();
    EXPECT_FALSE(middleware.isDeviceThreadRunning());

    // No ticks come, so waitForTicks() gives up after its 500 ms. They pass on the manual clock,
    // which the wait itself moves on, so the check can be exact.
    const auto before = clock.now();
    EXPECT_FALSE(middleware.waitForTicks(2, 500));
    EXPECT_EQ(clock.millisecondsSince(before), 500ms);
}

// Detaching leaves nothing of the unit in use: its ids are gone, the device info reads type 0, and
// a later setParameter() is ignored instead of reaching the unit.
TEST(CommunicationMiddleware, DetachingStopsTheThreadAndDropsTheMap)
{
    Rig rig(Half::Ble);
    EXPECT_EQ(rig.middleware->getParamId("button_config"), 27);
    rig.middleware->startDeviceThread();
    rig.runPasses(1);

    rig.middleware->setDevice(nullptr, false);
    EXPECT_FALSE(rig.middleware->isDeviceThreadRunning());
    EXPECT_EQ(rig.middleware->getSharedParams(), nullptr);
    EXPECT_EQ(rig.middleware->getParamId("button_config"), -1);
    EXPECT_FALSE(rig.middleware->isDeviceConnected());
    EXPECT_EQ(rig.middleware->getDeviceInfo().deviceType, 0);
    rig.middleware->setParameter(gainId, std::string("9"));
    EXPECT_TRUE(rig.writes("gain").empty());
}

// The map owns a share of the session. Three owners let go in turn here: the device at
// disconnect(), the middleware at setDevice(nullptr, false), and the test's held at reset(). Only
// the last one ends the session.
TEST(CommunicationMiddleware, TheMapKeepsItsSessionAliveWhileItIsInUse)
{
    Rig rig(Half::Ble);
    const std::weak_ptr<norvik::kalvostar::SessionAPI> session = rig.device->getSessionAPI();
    ASSERT_FALSE(session.expired());

    // The unit drops its session before the owner detaches it.
    ASSERT_EQ(rig.device->disconnect(), ReturnValue::Ok);
    ASSERT_EQ(rig.device->getSessionAPI(), nullptr);
    EXPECT_FALSE(session.expired()) << "the map's entries point into the session's buffers";
    rig.middleware->setParameter(gainId, std::string("6"));

    auto held = rig.middleware->getSharedParams();
    rig.middleware->setDevice(nullptr, false);
    EXPECT_FALSE(session.expired()) << "a caller's reference keeps it too";
    EXPECT_STREQ(std::get<std::string>(held->find(gainId)->value).c_str(), "6");
    held.reset();
    EXPECT_TRUE(session.expired());
}

//==============================================================================
namespace
{
// Writes 1024 bytes (64 times 16) into a new folder for each call. The caller deletes the parent
// folder, which takes the file along.
juce::File firmwareFile()
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("norvik-middleware-test-" + juce::Uuid().toString())
                          .getChildFile("firmware.bin");
    file.getParentDirectory().createDirectory();
    file.replaceWithText(juce::String::repeatedString("0123456789abcdef", 64));
    return file;
}
} // namespace

// An empty path, a folder, a missing file and a relative path are refused before the first request
// to the unit, so the transport records no exchange.
TEST(CommunicationMiddlewareFirmwareUpdate, RefusesWhatIsNotAFileBeforeTouchingTheUnit)
{
    Rig rig(Half::Usb);
    const auto folder = firmwareFile().getParentDirectory();
    for (const auto& path : {juce::String(), folder.getFullPathName(),
                             folder.getChildFile("missing.bin").getFullPathName(), juce::String("relative.bin")})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(rig.middleware->startFWUpdate(path, 1, false), CommunicationMiddleware::noSuchFile);
    }
    EXPECT_TRUE(rig.transport->exchanges().empty());
    folder.deleteRecursively();
}

// The connection is checked before the thread is stopped, so a refusal leaves the passes going.
TEST(CommunicationMiddlewareFirmwareUpdate, OverBleOnlyItIsRefusedAndTheThreadRunsOn)
{
    Rig rig(Half::Ble);
    const auto file = firmwareFile();
    rig.middleware->startDeviceThread();
    rig.runPasses(1);

    EXPECT_EQ(rig.middleware->startFWUpdate(file.getFullPathName(), 1, false),
              CommunicationMiddleware::notConnectedOverUsb);
    EXPECT_TRUE(rig.middleware->isDeviceThreadRunning());
    file.getParentDirectory().deleteRecursively();
}

// By the time the probe fails, the thread is stopped and the meters are off, and the refusal
// leaves both that way; only the upload is held back.
TEST(CommunicationMiddlewareFirmwareUpdate, AUnitThatDoesNotAnswerTheProbeIsNotSentTheFile)
{
    Rig rig(Half::Usb);
    rig.pacer.setGated(false);
    const auto file = firmwareFile();
    rig.middleware->startDeviceThread();
    rig.transport->failNext(Op::Get, "/gap/comm_state", ReturnValue::UsbReadError, 1, 0);

    EXPECT_EQ(rig.middleware->startFWUpdate(file.getFullPathName(), 1, false),
              CommunicationMiddleware::deviceNotResponding);
    EXPECT_FALSE(rig.middleware->isDeviceThreadRunning());
    EXPECT_EQ(rig.writes("/gap/meter"), std::vector<std::string>{"0"}) << "meters off";
    EXPECT_FALSE(rig.unit->receivedUpload().started);
    file.getParentDirectory().deleteRecursively();
}

// With skipProbe the unit is set up to fail the probe, so an upload that starts proves that its
// answer was not needed. Without it, the probe has to be answered first.
TEST(CommunicationMiddlewareFirmwareUpdate, StartsTheUploadAndResumesAfterIt)
{
    for (const bool skipProbe : {false, true})
    {
        SCOPED_TRACE(skipProbe);
        Rig rig(Half::Usb);
        rig.pacer.setGated(false);
        // The probe reads the loudness guard: a unit that answers it is responsive.
        rig.unit->setValue("/gap/lg", "1");
        const auto file = firmwareFile();
        // Attached to run: resume starts only a thread whose start is not suppressed.
        rig.middleware->setDevice(rig.device, false);
        if (skipProbe)
            rig.transport->failNext(Op::Get, "/gap/comm_state", ReturnValue::UsbReadError, 1, 0);

        EXPECT_EQ(rig.middleware->startFWUpdate(file.getFullPathName(), 1, skipProbe),
                  CommunicationMiddleware::uploadStarted);
        EXPECT_FALSE(rig.middleware->isDeviceThreadRunning()) << "stopped while the file is sent";
        // The upload is not certain to have begun when startFWUpdate() returns, so the unit's
        // record is polled.
        EXPECT_TRUE(eventually([&] { return rig.unit->receivedUpload().started; }));
        EXPECT_EQ(rig.unit->receivedUpload().name, "firmware.bin");

        // Takes back both preparations of the update: the thread runs again and the meter setting
        // goes from 0 to 3.
        rig.middleware->resume();
        EXPECT_TRUE(rig.middleware->isDeviceThreadRunning());
        EXPECT_EQ(rig.writes("/gap/meter"), (std::vector<std::string>{"0", "3"})) << "meters off, then on";
        file.getParentDirectory().deleteRecursively();
    }
}

// The timer follows the waiting values: it starts when a pass publishes one and stops when a
// hand-over leaves none. setHandOverPeriod() only notes the period; the value "6" shows that the
// next start uses 250 ms instead of timerPeriodMs.
TEST(CommunicationMiddleware, TheHandOverTimerRunsOnlyWhileAValueWaits)
{
    Rig rig(Half::Ble);
    EXPECT_FALSE(rig.middleware->isTimerRunning()) << "nothing to hand over: the message thread sleeps";

    rig.unit->setValue("gain", "5");
    rig.middleware->requestRead(gainId);
    rig.middleware->startDeviceThread();
    rig.runPasses(2);
    EXPECT_TRUE(rig.middleware->isTimerRunning()) << "a value waits";
    EXPECT_EQ(rig.middleware->getTimerInterval(), CommunicationMiddleware::timerPeriodMs);
    rig.middleware->timerCallback();
    EXPECT_EQ(rig.textsFor(gainId), std::vector<std::string>{"5"});
    EXPECT_FALSE(rig.middleware->isTimerRunning()) << "everything handed over";

    // A period set while nothing waits is the next hand-over's.
    rig.middleware->setHandOverPeriod(250);
    EXPECT_FALSE(rig.middleware->isTimerRunning());
    rig.unit->setValue("gain", "6");
    rig.middleware->requestRead(gainId);
    rig.runPasses(4);
    EXPECT_EQ(rig.middleware->getTimerInterval(), 250);

    // The value "6" has not been handed over yet, so it is stop() and not a lack of values that
    // ends the timer.
    rig.middleware->stop();
    EXPECT_FALSE(rig.middleware->isTimerRunning()) << "stopped by its owner for good";
}

// The first call of handOverFromOwnerTimer() ends the middleware's own timer for good: it stops
// the running one, and a value published later starts none. That value then waits until the owner
// calls again.
TEST(CommunicationMiddleware, AnOwnersTimerCanHandOverInsteadOfTheMiddlewaresOwn)
{
    Rig rig(Half::Ble);
    rig.unit->setValue("gain", "5");
    rig.middleware->requestRead(gainId);
    rig.middleware->startDeviceThread();
    rig.runPasses(2);
    ASSERT_TRUE(rig.middleware->isTimerRunning());

    rig.middleware->handOverFromOwnerTimer();
    EXPECT_EQ(rig.textsFor(gainId), std::vector<std::string>{"5"});
    EXPECT_FALSE(rig.middleware->isTimerRunning());

    rig.unit->setValue("gain", "6");
    rig.middleware->requestRead(gainId);
    rig.runPasses(4);
    EXPECT_FALSE(rig.middleware->isTimerRunning()) << "the owner's timer hands over from now on";
    rig.middleware->handOverFromOwnerTimer();
    EXPECT_EQ(rig.textsFor(gainId), (std::vector<std::string>{"5", "6"}));
}
