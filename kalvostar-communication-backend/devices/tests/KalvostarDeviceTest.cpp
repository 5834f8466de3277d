/*
 * Checks how a logical KalvostarDevice joins a USB and a BLE half of the same simulated unit:
 * which half carries traffic, what connect, disconnect and factory reset return, and when a
 * session exists. UnitFixture supplies the unit and its halves, and deviceWith joins one or both
 * into a device. Tests arrange failures on a half, call the device, then compare the result code
 * with the exchanges the half recorded. Later tests hold threads at chosen points with promises to
 * check asynchronous connects, removal of a listener and the release of the halves.
 */
#include "DeviceTestSupport.h"

#include "interfaces/KnownDeviceRecord.h"
#include "logger/CapturingLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using R = ReturnValue;
using Op = SimTransport::Op;

namespace
{

// One simulated unit with both halves, not yet joined to a logical device.
struct UnitFixture
{
    // Declared first because both halves are built from it.
    std::shared_ptr<norvik::sim::SimulatedUnit> unit = makeUnit();
    std::shared_ptr<SimTransport> ble = SimTransport::ble(unit);
    std::shared_ptr<SimTransport> usb = SimTransport::usb(unit);
};

// The first half goes to the constructor and so gives the device its type and identity. The second
// is attached by the setter that matches its kind.
std::shared_ptr<KalvostarDevice> deviceWith(std::shared_ptr<SimTransport> first,
                                            std::shared_ptr<SimTransport> second = nullptr)
{
    auto device = std::make_shared<KalvostarDevice>(first);
    if (second != nullptr && second->half() == SimTransport::Half::Usb)
        device->setUSBDevice(second);
    else if (second != nullptr)
        device->setBLEDevice(second);
    return device;
}

} // namespace

//==============================================================================
TEST(KalvostarDevice, TakesTypeAndIdentityFromItsFirstTransport)
{
    UnitFixture u;
    u.usb->connect(); // reads the serial number and region, as a hot-plugged unit's half has
    u.usb->disconnect();
    // Set before the device is built, since the type is taken over from the half at that point.
    u.usb->deviceType = IKalvostarDevice::NVTX;
    const auto device = deviceWith(u.usb);

    EXPECT_EQ(device->deviceType, IKalvostarDevice::NVTX);
    EXPECT_EQ(device->transportKind, IKalvostarDevice::usbTransport);
    const auto info = device->getDeviceInfo();
    EXPECT_EQ(info.serialNumber, "SN-0042");
    EXPECT_EQ(info.region, 3);
    EXPECT_EQ(info.name, "NVH");
    // The BLE address is known although the device has just its USB half.
    EXPECT_EQ(info.bleAddress, u.unit->value("mac_ble_adv"));
    EXPECT_EQ(info.deviceType, IKalvostarDevice::NVTX);
    // The earlier connect was made on the half itself. The device has not connected, so it has no
    // active transport and no session.
    EXPECT_EQ(device->getActiveTransport(), 0);
    EXPECT_EQ(device->getSessionAPI(), nullptr);
}

// Adding a better transport does not redirect a running connection. The choice is made in connect,
// where USB wins over BLE when both are present.
TEST(KalvostarDevice, TrafficStaysOnItsTransportUntilTheNextConnect)
{
    UnitFixture u;
    const auto device = deviceWith(u.ble);
    ASSERT_EQ(device->connect(), R::Ok);
    EXPECT_EQ(device->getActiveTransport(), IKalvostarDevice::bleTransport);
    EXPECT_THAT(u.ble->exchanges(), Contains("get version"));

    device->setUSBDevice(u.usb);
    // The kind takes in the new half at once, while the active transport stays BLE.
    EXPECT_EQ(device->transportKind, 3);
    std::string serial;
    EXPECT_EQ(device->getValue("serial_no", serial), R::Ok);
    EXPECT_EQ(serial, "SN-0042");
    EXPECT_THAT(u.ble->exchanges(), Contains("get serial_no"));
    EXPECT_THAT(u.usb->exchanges(), IsEmpty()) << "adding a transport moves no traffic";

    // Emptied so that the checks below see the second connect alone. The count of connects is kept
    // apart and is not reset by this.
    u.ble->clearExchanges();
    ASSERT_EQ(device->connect(), R::Ok);
    EXPECT_EQ(device->getActiveTransport(), IKalvostarDevice::usbTransport);
    EXPECT_EQ(u.usb->exchanges().front(), "connect");
    EXPECT_THAT(u.usb->exchanges(), Contains("get version"));
    EXPECT_THAT(u.ble->exchanges(), Not(Contains("get version")));
    EXPECT_EQ(u.ble->connects(), 1) << "only the first connect went over BLE";
}

// There is no fallback: when USB fails to open, connect returns that code and leaves BLE untried,
// and no transport becomes active.
TEST(KalvostarDevice, ConnectWithBothHalvesTriesOnlyUsb)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb, u.ble);
    u.usb->failNext(Op::Connect, {}, R::UsbOpenFailed);

    EXPECT_EQ(device->connect(), R::UsbOpenFailed);
    EXPECT_EQ(u.ble->connects(), 0);
    EXPECT_EQ(device->getActiveTransport(), 0);
}

TEST(KalvostarDevice, RemovingTheActiveTransportFailsTrafficUntilTheNextConnect)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb, u.ble);
    ASSERT_EQ(device->connect(), R::Ok);
    ASSERT_EQ(device->getActiveTransport(), IKalvostarDevice::usbTransport);

    // The BLE half is still attached, but traffic does not move over to it by itself; requests
    // give Fail until connect has picked it.
    device->setUSBDevice(nullptr);
    std::string value;
    EXPECT_EQ(device->getValue("serial_no", value), R::Fail);
    EXPECT_FALSE(device->isConnected());

    ASSERT_EQ(device->connect(), R::Ok);
    EXPECT_EQ(device->getActiveTransport(), IKalvostarDevice::bleTransport);
    EXPECT_EQ(device->getValue("serial_no", value), R::Ok);
}

//==============================================================================
struct ConnectCase
{
    // One row of the connect table. arrange changes the fixture before the device is made from it,
    // and the remaining fields state what has to hold afterwards.
    const char* what;
    std::function<void(UnitFixture&)> arrange;
    R expected;
    // A code other than Ok does not imply a closed device: a required firmware update and a failed
    // initial read leave it connected with a session.
    bool connectedAfter;
    bool sessionAfter;
    // Set for rows where the link opened but the version could not be read, so connect has to
    // close it again. A transport that did not open has nothing to close.
    bool linkClosedAgain = false;
};

class ConnectResults : public ::testing::TestWithParam<ConnectCase>
{
};

TEST_P(ConnectResults, GiveTheirCodes)
{
    const auto& c = GetParam();
    UnitFixture u;
    c.arrange(u);
    const auto device = deviceWith(u.usb);

    EXPECT_EQ(device->connect(), c.expected);
    EXPECT_EQ(device->getSessionAPI() != nullptr, c.sessionAfter);
    // Tick is allowed just when the device is connected and has a session, so its refusal code
    // tells about both at once.
    EXPECT_EQ(device->tick() != R::TickNotAllowed, c.connectedAfter && c.sessionAfter);
    EXPECT_EQ(u.usb->disconnects(), c.linkClosedAgain ? 1 : 0) << "a failed identity read closes the link";
}

// The rows fail at successive depths: opening the link, reading the version, then the initial
// state. An exception thrown by the transport comes out of connect as Fail, not as an exception.
INSTANTIATE_TEST_SUITE_P(
    KalvostarDevice, ConnectResults,
    ::testing::Values(ConnectCase{"ready unit", [](UnitFixture&) {}, R::Ok, true, true},
                      ConnectCase{"unit asks for a firmware update",
                                  [](UnitFixture& u) { u.unit->setValue("/gap/comm_state", "15"); },
                                  R::FirmwareUpdateRequired, true, true},
                      ConnectCase{"initial read fails",
                                  [](UnitFixture& u) { u.unit->setValue("/gap/comm_state", "20"); },
                                  R::InitialStateReadFailed, true, true},
                      ConnectCase{"version read fails",
                                  [](UnitFixture& u) { u.usb->failNext(Op::Get, "version", R::BleNotConnected); },
                                  R::BleNotConnected, false, false, true},
                      ConnectCase{"transport throws reading the version",
                                  [](UnitFixture& u) { u.usb->throwNext(Op::Get, "version"); }, R::Fail, false, false,
                                  true},
                      ConnectCase{"transport does not connect", [](UnitFixture& u) { u.usb->unplug(); },
                                  R::UsbOpenFailed, false, false}),
    [](const auto& testInfo)
    {
        // GoogleTest does not accept spaces in parameter names, so other characters become
        // underscores: "ready unit" turns into "ready_unit". Rows must still differ after that, as
        // names have to be unique.
        std::string name = testInfo.param.what;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A type without a matching API gives the same code as a failed initial read, but here no session
// exists. The transport stays open while the device reports no active transport and refuses to
// tick.
TEST(KalvostarDevice, UnitWithoutRegisteredApiConnectsWithoutSession)
{
    UnitFixture u;
    u.usb->deviceType = IKalvostarDevice::NVR;
    const auto device = deviceWith(u.usb);
    // Created after the device, so the captured lines come from connect alone.
    norvik::testing::CapturingLogger log;

    EXPECT_EQ(device->connect(), R::InitialStateReadFailed);
    EXPECT_THAT(log.lines, ElementsAre("Compatible API not found!"));
    EXPECT_TRUE(u.usb->isConnected()) << "the transport stays connected";
    EXPECT_EQ(device->getActiveTransport(), 0);
    EXPECT_EQ(device->tick(), R::TickNotAllowed);
}

// The counterpart of the test above: a connect that succeeds logs nothing.
TEST(KalvostarDevice, ConnectWritesNoLogLine)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    norvik::testing::CapturingLogger log;
    ASSERT_EQ(device->connect(), R::Ok);
    EXPECT_THAT(log.lines, IsEmpty());
}

TEST(KalvostarDevice, ConnectThatCannotTakeTheTransportLockGivesItsResult)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    {
        // The inner scope frees the lock before the exchanges are checked. Opening and closing the
        // link both happen while it is held, so these two steps do not depend on it; the reads
        // between them do.
        const HeldElsewhere held(*device->getTransportLock());
        EXPECT_EQ(device->connect(), R::DeviceMutexLocked);
    }
    EXPECT_THAT(u.usb->exchanges(), ElementsAre("connect", "disconnect"))
        << "nothing is read without the lock, and the link is closed again";
    EXPECT_EQ(device->getSessionAPI(), nullptr);
}

// With the lock taken elsewhere, reads, text writes and binary writes give up with the lock's own
// code and leave the transport untouched.
TEST(KalvostarDevice, TrafficThatCannotTakeTheTransportLockGivesItsResult)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    ASSERT_EQ(device->connect(), R::Ok);
    // Removes the exchanges of the connect, so the empty list at the end speaks for the refused
    // calls.
    u.usb->clearExchanges();

    const HeldElsewhere held(*device->getTransportLock());
    std::string value;
    EXPECT_EQ(device->getValue("serial_no", value), R::DeviceMutexLocked);
    EXPECT_EQ(device->setValue("gain", "1"), R::DeviceMutexLocked);
    EXPECT_EQ(device->setValueBinary("upload", {0x11}), R::DeviceMutexLocked);
    EXPECT_THAT(u.usb->exchanges(), IsEmpty());
}

// Before any connect, the session commands return their empty or false result, or nothing, without
// reaching the transport. needsFirmwareUpdate is the exception in tone: it answers true when there
// is no session to ask.
TEST(KalvostarDevice, SessionCommandsWithoutSessionDoNothing)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    EXPECT_EQ(device->tick(), R::TickNotAllowed);
    EXPECT_EQ(device->identify(), "");
    EXPECT_FALSE(device->setUwbConfig("[1,2,3,4]"));
    EXPECT_FALSE(device->probeResponsive());
    device->identifyOff();
    device->setMeters(true);
    device->setUwbRegion(1, 2);
    EXPECT_THAT(u.usb->exchanges(), IsEmpty());
    EXPECT_TRUE(device->needsFirmwareUpdate()) << "no session";
}

TEST(KalvostarDevice, TickRunsOnlyWhileConnected)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    ASSERT_EQ(device->connect(), R::Ok);
    EXPECT_EQ(device->tick(), R::Ok);

    // A successful disconnect takes away the session and the active transport along with the
    // permission to tick.
    ASSERT_EQ(device->disconnect(), R::Ok);
    EXPECT_EQ(device->tick(), R::TickNotAllowed);
    EXPECT_EQ(device->getSessionAPI(), nullptr);
    EXPECT_EQ(device->getActiveTransport(), 0);
}

// The four replies all connect with Ok, so the need for an update is judged from the version reply
// and not from the connect code. A reply without the sixth entry counts as needing none.
TEST(KalvostarDevice, NeedsFirmwareUpdateWhenTheTargetDiffers)
{
    struct Case
    {
        const char* version;
        bool needsUpdate;
    };
    for (const auto& c :
         {Case{R"(["NVH","1","1","11","v2.3-rc1","1.1.12-b"])", true},
          Case{R"(["NVH","1","1","11","v2.3","0.0.7"])", false}, Case{R"(["NVH","1","1","11","v2.3"])", false},
          Case{R"(["NVH","1","1","11","v2.3","1.1.11"])", false}})
    {
        UnitFixture u;
        // Set before the connect, because that is when the version is read.
        u.unit->setValue("version", c.version);
        const auto device = deviceWith(u.usb);
        ASSERT_EQ(device->connect(), R::Ok) << c.version;
        EXPECT_EQ(device->needsFirmwareUpdate(), c.needsUpdate) << c.version;
    }
}

// The record is built from both halves, so the two UUIDs are made different to show which half
// each field came from.
TEST(KalvostarDevice, KnownDeviceRecordOfBothHalvesIsUsbsWithBlesUuid)
{
    UnitFixture u;
    u.usb->macBtUuid = "usb-side";
    u.ble->macBtUuid = "ble-side";
    const auto device = deviceWith(u.usb, u.ble);

    const auto record = device->getKnownDeviceRecord();
    EXPECT_EQ(record.mac_bt_uuid, "ble-side");
    EXPECT_EQ(record.win_bt_mac_addr, juce::String(u.unit->value("mac_ble_adv").value()));

    // A device with no transport gives a default record instead of failing.
    const auto none = std::make_shared<KalvostarDevice>(nullptr)->getKnownDeviceRecord();
    EXPECT_EQ(none, KnownDeviceRecord{});
}

//==============================================================================
struct DisconnectCase
{
    // The first two fields are what each half returns when closed, the third what the device has
    // to return.
    R usbResult;
    R bleResult;
    R expected;
};

// Both halves are closed even if the first one fails, and when both fail the USB code is returned,
// as USB comes first.
TEST(KalvostarDevice, DisconnectReportsTheFirstFailure)
{
    for (const auto& c :
         {DisconnectCase{R::Ok, R::Ok, R::Ok}, DisconnectCase{R::UsbUnknownError, R::Ok, R::UsbUnknownError},
          DisconnectCase{R::Ok, R::BleConnectError, R::BleConnectError},
          DisconnectCase{R::UsbUnknownError, R::BleConnectError, R::UsbUnknownError}})
    {
        UnitFixture u;
        const auto device = deviceWith(u.usb, u.ble);
        ASSERT_EQ(device->connect(), R::Ok);
        // A failure is queued just for rows that want one; otherwise the half closes normally.
        if (c.usbResult != R::Ok)
            u.usb->failNext(Op::Disconnect, {}, c.usbResult);
        if (c.bleResult != R::Ok)
            u.ble->failNext(Op::Disconnect, {}, c.bleResult);

        EXPECT_EQ(device->disconnect(), c.expected);
        EXPECT_EQ(u.ble->disconnects(), 1) << "both halves are closed either way";
        // The session survives a failed disconnect, yet the tick check below shows that the device
        // no longer counts as connected. Code that finds a session must not take it as proof of a
        // connection.
        EXPECT_EQ(device->getSessionAPI() != nullptr, c.expected != R::Ok) << "a failed disconnect keeps the session";
        EXPECT_EQ(device->tick(), R::TickNotAllowed);
    }
}

// Both calls have to cope with a device built on a null transport, and answer Fail.
TEST(KalvostarDevice, DisconnectWithoutTransportFails)
{
    EXPECT_EQ(std::make_shared<KalvostarDevice>(nullptr)->disconnect(), R::Fail);
    EXPECT_EQ(std::make_shared<KalvostarDevice>(nullptr)->connect(), R::Fail);
}

// A factory reset sends the command and then disconnects. The first step that fails gives the
// code, but the disconnect is made even if the command was refused or there was no session.
TEST(KalvostarDevice, FactoryResetReportsTheFirstFailure)
{
    struct Case
    {
        const char* what;
        // Takes the device as well as the fixture, since the last row has to disconnect it
        // beforehand.
        std::function<void(UnitFixture&, KalvostarDevice&)> arrange;
        R expected;
    };
    const std::vector<Case> cases{
        {"sent and closed", [](UnitFixture&, KalvostarDevice&) {}, R::Ok},
        {"reset not taken by the unit",
         [](UnitFixture& u, KalvostarDevice&) { u.usb->failNext(Op::Set, "factory_reset", R::UsbWriteError); },
         R::UsbWriteError},
        {"disconnect fails",
         [](UnitFixture& u, KalvostarDevice&) { u.usb->failNext(Op::Disconnect, {}, R::UsbUnknownError); },
         R::UsbUnknownError},
        {"no session", [](UnitFixture&, KalvostarDevice& d) { ASSERT_EQ(d.disconnect(), R::Ok); }, R::Fail},
    };
    for (const auto& c : cases)
    {
        UnitFixture u;
        const auto device = deviceWith(u.usb);
        ASSERT_EQ(device->connect(), R::Ok);
        c.arrange(u, *device);
        // Measured after arrange, because the row without a session has already disconnected once:
        // its count goes from 1 to 2, the others from 0 to 1.
        const auto disconnectsBefore = u.usb->disconnects();

        EXPECT_EQ(device->factoryReset(), c.expected) << c.what;
        EXPECT_EQ(u.usb->disconnects(), disconnectsBefore + 1) << c.what << ": the unit is closed in every case";
    }
}

// The reset needs the session lock, not just the transport lock. If it cannot get it, the caller
// sees the lock's code and the command is not sent.
TEST(KalvostarDevice, FactoryResetWithTheSessionLockTakenGivesTheLockResult)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    ASSERT_EQ(device->connect(), R::Ok);
    u.usb->clearExchanges();
    {
        const HeldElsewhere held(*device->getSessionLock());
        EXPECT_EQ(device->factoryReset(), R::DeviceMutexLocked);
    }
    EXPECT_THAT(u.usb->exchanges(), Not(Contains("set factory_reset")));
}

//==============================================================================
TEST(KalvostarDevice, AsyncConnectReportsOnItsThread)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    std::promise<R> result;
    std::promise<bool> sameDevice;
    // The callback runs on the connect thread, so its findings travel back through promises. It
    // gets a weak pointer, and locking it must lead to the device that was asked to connect.
    device->connectAsync(
        [&, expected = std::weak_ptr<KalvostarDevice>(device)](R r, std::weak_ptr<KalvostarDevice> weak)
        {
            sameDevice.set_value(weak.lock() == expected.lock());
            result.set_value(r);
        });
    EXPECT_EQ(result.get_future().get(), R::Ok);
    EXPECT_TRUE(sameDevice.get_future().get());

    // The test waits on this promise before it ends, because the callback refers to it on this
    // stack.
    std::promise<R> closed;
    device->disconnectAsync([&](R r, std::weak_ptr<KalvostarDevice>) { closed.set_value(r); });
    EXPECT_EQ(closed.get_future().get(), R::Ok);
    EXPECT_EQ(device->getSessionAPI(), nullptr);
}

TEST(KalvostarDevice, AsyncConnectOfADeviceThatIsGoneGivesFail)
{
    UnitFixture u;
    // Not owned by a shared pointer: to the connect thread the device is already gone.
    KalvostarDevice unowned(u.usb);
    // The callback still has to be called, with Fail and an expired pointer, so that a caller
    // waiting for it is not left hanging.
    std::promise<R> result;
    std::promise<bool> expired;
    unowned.connectAsync(
        [&](R r, std::weak_ptr<KalvostarDevice> weak)
        {
            expired.set_value(weak.expired());
            result.set_value(r);
        });
    EXPECT_EQ(result.get_future().get(), R::Fail);
    EXPECT_TRUE(expired.get_future().get());
    // The connect thread gave up before touching the transport.
    EXPECT_EQ(u.usb->connects(), 0);

    std::promise<R> closed;
    unowned.disconnectAsync([&](R r, std::weak_ptr<KalvostarDevice>) { closed.set_value(r); });
    EXPECT_EQ(closed.get_future().get(), R::Fail);
}

// The connect thread must not keep the device alive or use it once the transport's connect
// returns. The test holds the transport inside that call, drops the device and then lets the call
// finish.
TEST(KalvostarDevice, DeviceDroppedDuringAsyncConnectIsNotTouchedAgain)
{
    UnitFixture u;
    auto device = deviceWith(u.usb);
    // inConnect tells the test that the transport has been entered; release lets it go on.
    std::promise<void> inConnect;
    std::promise<void> release;
    // A shared future can be copied, so the hook holds its own copy.
    auto released = release.get_future().share();
    u.usb->setConnectHook(
        [&inConnect, released]
        {
            inConnect.set_value();
            released.wait();
        });
    std::promise<R> result;
    std::promise<bool> expired;
    device->connectAsync(
        [&](R r, std::weak_ptr<KalvostarDevice> weak)
        {
            expired.set_value(weak.expired());
            result.set_value(r);
        });
    // Dropping the device before this point could let the thread find it gone at the start, which
    // is the case of the previous test.
    inConnect.get_future().wait();
    device.reset();
    release.set_value();

    EXPECT_EQ(result.get_future().get(), R::Ok) << "the transport's own result";
    EXPECT_TRUE(expired.get_future().get());
    // The version read would be the next step of a connect, so its absence shows that the thread
    // stopped after the transport returned.
    EXPECT_THAT(u.usb->exchanges(), Not(Contains("get version")));
    // The hook refers to a promise on this stack, so it is taken off before the test ends.
    u.usb->setConnectHook(nullptr);
}

//==============================================================================
TEST(KalvostarDevice, NotificationsReachTheSessionOnlyWhileConnected)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    RecordingListener listener;
    device->setNotificationsListener(&listener);

    // The notification is taken from the queue and dropped, not saved up: after the connect the
    // listener sees gain=6 and no gain=5.
    u.unit->notifyKeyValue("gain", "5");
    EXPECT_EQ(u.usb->pumpNotifications(), 1u);
    EXPECT_THAT(listener.parameterChanges(), IsEmpty()) << "before the connect";

    ASSERT_EQ(device->connect(), R::Ok);
    u.unit->notifyKeyValue("gain", "6");
    u.usb->pumpNotifications();
    EXPECT_THAT(listener.parameterChanges(), ElementsAre("gain=6"));

    ASSERT_EQ(device->disconnect(), R::Ok);
    u.unit->notifyKeyValue("gain", "7");
    u.usb->pumpNotifications();
    EXPECT_THAT(listener.parameterChanges(), ElementsAre("gain=6")) << "after the disconnect";
}

// Clearing the listener must wait for a call that is already running, so that its owner may
// destroy it afterwards. One thread is held inside the callback while a second tries to remove the
// listener.
TEST(KalvostarDevice, ARemovedListenerIsNotCalledAfterItsRemovalReturns)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb);
    ASSERT_EQ(device->connect(), R::Ok);
    RecordingListener listener;
    std::promise<void> entered;
    std::promise<void> leave;
    auto leaving = leave.get_future().share();
    // Makes the first call alone block; a later one would pass straight through and be recorded.
    bool first = true;
    listener.onParameter = [&]
    {
        if (std::exchange(first, false))
        {
            entered.set_value();
            leaving.wait();
        }
    };
    device->setNotificationsListener(&listener);

    u.unit->notifyKeyValue("gain", "1");
    norvik::WorkerThread delivery("test delivery", [&](norvik::WorkerThread&) { u.usb->pumpNotifications(); });
    delivery.start();
    // The removal may start once the callback has been entered, otherwise there would be no call
    // in progress to wait for.
    entered.get_future().wait();

    // Atomic because the remover thread writes it while the test thread reads it.
    std::atomic<bool> removed{false};
    norvik::WorkerThread remover("test remover",
                                 [&](norvik::WorkerThread&)
                                 {
                                     device->setNotificationsListener(nullptr);
                                     removed = true;
                                 });
    remover.start();
    // Gives the remover time to reach its wait. A removal that did not wait would have set the
    // flag by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load()) << "removal waits for the call in progress";
    // Has to come before the threads are stopped, as both depend on the callback returning.
    leave.set_value();
    remover.stop();
    delivery.stop();
    EXPECT_TRUE(removed.load());

    // Sent after the removal has returned, so gain=2 must not join the recorded changes.
    u.unit->notifyKeyValue("gain", "2");
    u.usb->pumpNotifications();
    EXPECT_THAT(listener.parameterChanges(), ElementsAre("gain=1"));
}

// The halves can outlive the device, as they do here in the fixture. The device therefore has to
// withdraw its internal listener from a half that is replaced and from those it still holds when
// destroyed.
TEST(KalvostarDevice, TransportsStopHandingOverOnceTheDeviceIsGone)
{
    UnitFixture u;
    auto device = deviceWith(u.usb, u.ble);
    ASSERT_EQ(device->connect(), R::Ok);
    device->setUSBDevice(nullptr);
    EXPECT_EQ(u.usb->notificationsListenerInternal.get(), nullptr) << "a replaced transport is let go";

    device.reset();
    EXPECT_EQ(u.ble->notificationsListenerInternal.get(), nullptr);
    u.unit->notifyKeyValue("gain", "1");
    // The return value of 1 shows that the notification was taken from the queue although no
    // listener was left.
    EXPECT_EQ(u.ble->pumpNotifications(), 1u) << "handed to nobody, and no crash";
}

TEST(KalvostarDevice, PassesBookkeepingToItsHalves)
{
    UnitFixture u;
    const auto device = deviceWith(u.usb, u.ble);

    // The flag is passed on to both halves, so code that sees just a half can tell that a transfer
    // is running.
    device->setTransferActive(true);
    EXPECT_TRUE(device->transferActive.load());
    EXPECT_TRUE(u.usb->transferActive.load());
    EXPECT_TRUE(u.ble->transferActive.load());
    device->setTransferActive(false);
    EXPECT_FALSE(u.ble->transferActive.load());

    // A call marks one half at a time. The first marks USB and returns false, as BLE is still
    // unmarked; the second returns true. The device counts as pending from the first mark on.
    EXPECT_FALSE(device->markForRemoval());
    EXPECT_TRUE(u.usb->isRemovalPending()) << "USB first";
    EXPECT_FALSE(u.ble->isRemovalPending());
    EXPECT_TRUE(device->isRemovalPending());
    EXPECT_TRUE(device->markForRemoval());
}
