/*
 * Tests the refresh that keeps a list of open devices in step with the units plugged into a
 * simulated bus. Each call takes the list from the call before and updates it along with the added
 * and removed ids, which is why the fixture holds all three. While the set of units stays the same
 * the device objects stay too; when it changes, the remaining units are opened again as new
 * objects.
 */
#include "SimulatedDriverFixture.h"

#include "nvk/NorvikDeviceEnumerator.h"

using namespace nvktest;
namespace sim = norvik::sim;

namespace
{

const NVK::SupportedDeviceIdList supported{{0xFFF0, 0x000E}, {0xFFF0, 0x0010}};

class DeviceEnumerator : public SimulatedDriverTest
{
protected:
    NVK::NorvikDeviceEnumerator enumerator{std::make_unique<SimulatedHandler>(), supported};
    std::list<std::shared_ptr<NVK::NorvikDevice>> devices;
    std::vector<NVK::NorvikDeviceID> added, removed;
};

} // namespace

TEST_F(DeviceEnumerator, ReportsAddedAndRemovedAndReopens)
{
    auto headphones = bus().plug(unitConfig(0x000E, "HP1"));
    auto transmitter = bus().plug(unitConfig(0x0010, "TX1"));

    EXPECT_TRUE(enumerator.refresh(devices, added, removed));
    EXPECT_EQ(added, (std::vector<NVK::NorvikDeviceID>{idOf(*headphones), idOf(*transmitter)}));
    EXPECT_TRUE(removed.empty());
    ASSERT_EQ(devices.size(), 2u);
    for (auto& d : devices)
        EXPECT_FALSE(d->getDeviceInfo()->inDfuMode); // opened

    // Nothing changed: the same objects, still open.
    const auto before = devices;
    EXPECT_TRUE(enumerator.refresh(devices, added, removed));
    // The list still held two ids from the first refresh, so the call has to empty it even when
    // nothing changed.
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(devices, before);
    for (auto& d : devices)
    {
        uint32_t rate = 0;
        EXPECT_EQ(d->getSampleRate(rate), 4); // the driver handles still work
    }

    // One unplugged: reported removed, the other reopened as a new object and
    // the old objects closed.
    bus().unplug(headphones);
    EXPECT_TRUE(enumerator.refresh(devices, added, removed));
    EXPECT_EQ(removed, (std::vector<NVK::NorvikDeviceID>{idOf(*headphones)}));
    EXPECT_TRUE(added.empty());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front()->getDeviceID(), idOf(*transmitter));
    EXPECT_NE(devices.front(), before.back());
    EXPECT_TRUE(devices.front()->getDeviceInfo());
    // The copy in before shares ownership, so the old transmitter object outlives its place in the
    // list and can still be asked; it throws because the refresh closed it.
    EXPECT_THROW(before.back()->getDeviceInfo(), std::runtime_error);
}

TEST_F(DeviceEnumerator, UnitInDfuModeOpensAndAFailedOpenEmptiesTheList)
{
    auto config = unitConfig(0x000E, "HP1");
    config.startInDfuMode = true;
    bus().plug(config);
    EXPECT_TRUE(enumerator.refresh(devices, added, removed));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices.front()->getDeviceInfo()->inDfuMode);

    bus().plug(unitConfig(0x0010, "TX1"));
    // The new unit forces a reopening, and this fault makes that opening fail.
    bus().setCallStatus("GetUsbConfigDescriptor", sim::status::injectedFailure);
    EXPECT_FALSE(enumerator.refresh(devices, added, removed));
    EXPECT_TRUE(devices.empty());
    // The added id is there although no device could be opened, so a caller cannot take it as
    // proof of an open device.
    EXPECT_EQ(added.size(), 1u);
}
