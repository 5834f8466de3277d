/*
 * Checks the part of IKalvostarDevice that devices share, using a fake device and a receiver that
 * adds up the sizes of the notifications it gets. The cases cover the starting state, the weak
 * hold on the internal listener, and which listener a forwarded notification reaches as listeners
 * are set and released.
 */
#include "fake-device/FakeKalvostarDevice.h"

#include <gtest/gtest.h>

using namespace norvik::kalvostar;
using norvik::testing::FakeKalvostarDevice;

namespace
{
struct Receiver : IKalvostarDevice::INotificationsListenerInternal
{
    // Adds sizes rather than counting calls, so a missed or repeated delivery shows up as a wrong
    // total.
    void notificationReceived(IKalvostarDevice*, const uint8_t*, std::size_t size) override { received += size; }
    std::size_t received = 0;
};
} // namespace

TEST(DeviceInterface, BaseStartsEmptyAndUnknown)
{
    FakeKalvostarDevice device(IKalvostarDevice::NVTX);
    EXPECT_EQ(device.notificationsListener, nullptr);
    EXPECT_EQ(device.notificationsListenerInternal.get(), nullptr);
    EXPECT_EQ(device.transportKind, 0);
    EXPECT_EQ(device.deviceType, IKalvostarDevice::NVTX);
    EXPECT_FALSE(device.isRemovalPending());
    EXPECT_EQ(device.initialize(), ReturnValue::Ok);

    device.setTransferActive(true);
    EXPECT_TRUE(device.transferActive.load());
}

TEST(DeviceInterface, InternalListenerIsHeldWeakly)
{
    FakeKalvostarDevice transport;
    {
        Receiver owner;
        transport.setNotificationsListenerInternal(&owner);
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_NE(transport.notificationsListenerInternal.get(), nullptr);
        // Calls through the weak reference itself, so this case does not depend on
        // forwardNotification.
        transport.notificationsListenerInternal->notificationReceived(&transport, bytes, sizeof(bytes));
        EXPECT_EQ(owner.received, 3u);

        transport.setNotificationsListenerInternal(nullptr);
        EXPECT_EQ(transport.notificationsListenerInternal.get(), nullptr);
        // Attached again so that the end of the scope, and not a clearing call, is what empties
        // the reference.
        transport.setNotificationsListenerInternal(&owner);
    }
    EXPECT_EQ(transport.notificationsListenerInternal.get(), nullptr) << "the owner is gone";
}

TEST(DeviceInterface, ForwardingReachesOnlyTheCurrentInternalListener)
{
    FakeKalvostarDevice transport;
    Receiver owner;
    Receiver other;
    const uint8_t bytes[] = {1, 2, 3, 4};

    transport.forwardNotification(bytes, sizeof(bytes)); // nobody yet
    transport.setNotificationsListenerInternal(&owner);
    transport.forwardNotification(bytes, sizeof(bytes));
    EXPECT_EQ(owner.received, 4u);

    // `other` was never set, so the comparison in the release fails and `owner` stays attached.
    transport.releaseNotificationsListenerInternal(&other);
    EXPECT_EQ(transport.notificationsListenerInternal.get(), &owner) << "only the listener itself lets go";
    transport.releaseNotificationsListenerInternal(&owner);
    transport.forwardNotification(bytes, sizeof(bytes));
    // Still the 4 bytes of the single delivery: the forwards before the set and after the release
    // found no target.
    EXPECT_EQ(owner.received, 4u);
}
