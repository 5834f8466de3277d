// The controller without a window: its rules, and units attached to and
// released from middlewares as the view does it.

#include "views/main/MainViewController.h"

#include "unit-rig/UnitRig.h"

#include <gtest/gtest.h>

using namespace main_events_testing;
using norvik::MainViewController;

TEST(MainViewController, WhichResultsAttachAndWhenHeadphonesAreHeld)
{
    EXPECT_TRUE(MainViewController::isAttachable(ReturnValue::Ok));
    EXPECT_TRUE(MainViewController::isAttachable(ReturnValue::FirmwareUpdateRequired));
    EXPECT_TRUE(MainViewController::isAttachable(ReturnValue::InitialStateReadFailed));
    EXPECT_FALSE(MainViewController::isAttachable(ReturnValue::Fail));

    const struct
    {
        bool unfinished, mismatch, checkOn;
        ReturnValue result;
        bool held;
    } cases[] = {
        {false, false, true, ReturnValue::Ok, false},
        {true, false, true, ReturnValue::Ok, true},
        {false, true, true, ReturnValue::InitialStateReadFailed, true},
        // The check switched off lets such units run.
        {true, true, false, ReturnValue::Ok, false},
        // A unit that asks for an update is held whatever the check.
        {false, false, false, ReturnValue::FirmwareUpdateRequired, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainViewController::holdsHeadphones(c.unfinished, c.mismatch, c.checkOn, c.result), c.held)
            << c.unfinished << c.mismatch << c.checkOn;
}

class ControllerOverUnits : public ::testing::Test
{
protected:
    // The rig's own middleware lets its unit go; the controller's take it.
    void SetUp() override
    {
        hp.middleware->setDevice(nullptr, false);
        tx.middleware->setDevice(nullptr, false);
    }

    UnitRig hp{DeviceKind::Headphones};
    UnitRig tx{DeviceKind::Transmitter};
    CommunicationMiddleware headphones{0, 20, norvik::systemClock(), hp.pacer};
    CommunicationMiddleware transmitter{2, 20, norvik::systemClock(), tx.pacer};
    MainViewController controller{headphones, transmitter};
};

TEST_F(ControllerOverUnits, AnAttachedUnitRunsAndHandsOverWhatWasReadAtTheConnection)
{
    std::vector<int> changed;
    headphones.onParameterChanged = [&changed](int id, CommunicationMiddleware::ParamValue)
    {
        changed.push_back(id);
        return false;
    };
    controller.attachHeadphones(hp.device, false, nullptr);
    EXPECT_TRUE(headphones.isDeviceThreadRunning());
    ASSERT_NE(headphones.getSharedParams(), nullptr);
    // "mode" starts as the bytes of an empty map, so only the hand-over reports it.
    const int mode = headphones.getParamId("mode");
    ASSERT_GE(mode, 0);
    bool reported = false;
    headphones.getSharedParams()->forEachEntry([&](int id, auto& entry)
                                               { reported = reported || (id == mode && entry.changed); });
    EXPECT_TRUE(reported);
}

TEST_F(ControllerOverUnits, AHeldUnitIsAttachedWithoutADeviceThreadAndReleasedAgain)
{
    controller.attachTransmitter(tx.device, true, nullptr);
    EXPECT_FALSE(transmitter.isDeviceThreadRunning());
    EXPECT_NE(transmitter.getSharedParams(), nullptr);

    controller.releaseTransmitter(tx.device);
    EXPECT_EQ(transmitter.getSharedParams(), nullptr);
    // Nothing in use: releasing again is harmless.
    controller.releaseHeadphones(nullptr);
    EXPECT_FALSE(headphones.isDeviceThreadRunning());
}

TEST_F(ControllerOverUnits, BeforeSleepBothDeviceThreadsStopAndTheUnitsStayAttached)
{
    controller.attachHeadphones(hp.device, false, nullptr);
    controller.attachTransmitter(tx.device, false, nullptr);
    ASSERT_TRUE(headphones.isDeviceThreadRunning());
    ASSERT_TRUE(transmitter.isDeviceThreadRunning());

    controller.stopDeviceThreads();
    EXPECT_FALSE(headphones.isDeviceThreadRunning());
    EXPECT_FALSE(transmitter.isDeviceThreadRunning());
    EXPECT_NE(headphones.getSharedParams(), nullptr);
    EXPECT_NE(transmitter.getSharedParams(), nullptr);
}

TEST_F(ControllerOverUnits, AHiddenWindowSlowsTheIdleNotificationPollOfUnitsInUseAndOfUnitsAttachedLater)
{
    using Pauses = SimTransport::NotificationPauses;
    const Pauses shown{5, 10, 10};
    const Pauses hidden{5, 10, MainViewController::hiddenNotificationIdlePauseMs};
    ASSERT_GT(hidden.idleMs, shown.idleMs);

    controller.attachHeadphones(hp.device, false, nullptr);
    EXPECT_EQ(hp.transport->notificationPauses(), shown);

    controller.setWindowHidden(true, hp.device, nullptr);
    EXPECT_EQ(hp.transport->notificationPauses(), hidden);
    // A unit that comes while hidden is slowed as it is attached, after its
    // connect gave its worker the usual pauses.
    ASSERT_EQ(tx.transport->notificationPauses(), shown);
    controller.attachTransmitter(tx.device, false, nullptr);
    EXPECT_EQ(tx.transport->notificationPauses(), hidden);

    controller.setWindowHidden(false, hp.device, tx.device);
    EXPECT_EQ(hp.transport->notificationPauses(), shown);
    EXPECT_EQ(tx.transport->notificationPauses(), shown);
}
