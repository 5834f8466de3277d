// The device manager's forgetDevices over units on test transports and a
// known-devices store in a folder of the test's own.

#include "views/connection/ForgetDevices.h"
#include "clock/ManualClock.h"
#include "connection-testing/ConnectionTestSupport.h"

#include <gtest/gtest.h>

using namespace connection_testing;
using norvik::kalvostar::ReturnValue;

namespace
{

// Checks what forgetting does in three places: the units' own records, the store in memory and the
// store's file. The fixture connects two units, marks their records for auto-connect and saves
// them, so each test starts from non-zero times and an existing file. The tests then vary the
// store pointer and the last argument, which decides between clearing the times and removing the
// records.
class ForgetDevicesFixture : public ::testing::Test
{
protected:
    ForgetDevicesFixture()
    {
        // A fresh Uuid per test keeps runs at the same time out of each other's files.
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("norvik-forget-" + juce::Uuid().toString());
        folder.createDirectory();
        store = std::make_unique<KnownDevicesStore>(file(), clock);
        for (const std::string id : {"0E:00:00:00:00:0A", "0E:00:00:00:00:0B"})
        {
            auto device =
                std::make_shared<KalvostarDevice>(SimTransport::ble(makeUnit(norvik::sim::DeviceKind::Headphones, id)));
            EXPECT_EQ(device->connect(), ReturnValue::Ok);
            auto record = device->getKnownDeviceRecord();
            // Without a non-zero start, the later checks for 0 would pass even if nothing was
            // forgotten.
            EXPECT_NE(record.last_connected, 0);
            // Set so that a test can tell a record that was kept from one that was reset.
            record.auto_connect = true;
            store->updateDevice(record);
            devices.push_back(device);
        }
        EXPECT_TRUE(store->save().wasOk());
    }

    ~ForgetDevicesFixture() override { folder.deleteRecursively(); }

    juce::File file() const { return folder.getChildFile("KnownDevices.json"); }

    norvik::testing::ManualClock clock;
    juce::File folder;
    std::unique_ptr<KnownDevicesStore> store;
    std::vector<std::shared_ptr<KalvostarDevice>> devices;
};

} // namespace

TEST_F(ForgetDevicesFixture, ForgettingConnectionsKeepsEveryRecordWithoutItsLastConnectedTime)
{
    forgetDeviceConnections(devices, store.get(), false);

    for (const auto& device : devices)
        EXPECT_EQ(device->getKnownDeviceRecord().last_connected, 0);
    // A second store on the same file sees only what was written, so this shows that the call
    // itself saved the cleared times.
    KnownDevicesStore reread(file(), clock);
    ASSERT_TRUE(reread.load().wasOk());
    const auto records = reread.getDevices();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& [id, record] : records)
    {
        EXPECT_EQ(record.last_connected, 0) << id;
        EXPECT_TRUE(record.auto_connect) << id;
    }
}

TEST_F(ForgetDevicesFixture, ForgettingAllEmptiesTheStoreAndRemovesTheFile)
{
    forgetDeviceConnections(devices, store.get(), true);

    // The fixture's save created this file, so its absence is the work of the call.
    EXPECT_FALSE(file().exists());
    EXPECT_TRUE(store->getDevices().empty());
    for (const auto& device : devices)
        EXPECT_EQ(device->getKnownDeviceRecord().last_connected, 0);
}

TEST_F(ForgetDevicesFixture, WithoutAStoreOnlyTheUnitsForget)
{
    forgetDeviceConnections(devices, nullptr, true);

    // Even with the last argument true, a null store leaves the saved file in place, while both
    // units still lose their times.
    EXPECT_TRUE(file().existsAsFile());
    for (const auto& device : devices)
        EXPECT_EQ(device->getKnownDeviceRecord().last_connected, 0);
}
