/*
 * Checks how plugged units become device objects, once through the device lists and once directly
 * through the backend handler. The product id decides the group, and the group decides both the
 * class of the object and the id list it matches against. The tests plug units into the simulated
 * bus first, then refresh or enumerate, since a result shows only what was present at that call.
 */
#include "SimulatedUsbUnitFixture.h"

#include "usb/KalvostarUSBDeviceLists.h"

using namespace usbtest;
using namespace norvik::kalvostar;
namespace sim = norvik::sim;

namespace
{
class UsbDeviceLists : public SimulatedUsbUnitTest
{
protected:
    KalvostarUSBDeviceLists lists;
};

bool isHeadphonesClass(const std::shared_ptr<NVK::NorvikDevice>& d)
{
    return std::dynamic_pointer_cast<KalvostarHeadphonesNorvikDevice>(d) != nullptr;
}
} // namespace

TEST_F(UsbDeviceLists, ProductIdsInThreeGroups)
{
    const auto vendor = NVK::settings::makerVendorId();
    std::vector<uint16_t> all;
    for (const auto& e : allProductIds)
    {
        EXPECT_EQ(e.vendorId, vendor);
        all.push_back(e.productId);
    }
    EXPECT_EQ(all, (std::vector<uint16_t>{0x000E, 0x002D, 0x000C, 0x000D, 0x002E, 0x0010, 0x002F}));
    EXPECT_EQ(productGroups[1], &productGroup2Ids);
}

TEST_F(UsbDeviceLists, RefreshSortsUnitsIntoGroups)
{
    EXPECT_EQ(lists.refresh(), 0u); // no enumerator yet
    lists.createEnumerator();
    EXPECT_EQ(lists.refresh(), 0u);

    bus().plug(headphones("G2", 0x002E));
    EXPECT_EQ(lists.refresh(), 1u);
    ASSERT_EQ(lists.getGroup2Devices().size(), 1u);
    const auto first = lists.getAllDevices().front();
    EXPECT_TRUE(isHeadphonesClass(first));
    EXPECT_EQ(lists.refresh(), 1u);
    // The variable first still owns the old object, so the new one cannot reuse its address and
    // the comparison means something.
    EXPECT_NE(lists.getAllDevices().front(), first); // a new object every time

    bus().plug(headphones("G1", 0x002D));
    bus().plug(headphones("G3", 0x0010));
    // Shares product id 0x000E with group 1 but has another vendor, so four units are plugged in
    // and only three are counted.
    auto foreign = headphones("X", 0x000E);
    foreign.vendorId = 0x1111;
    bus().plug(foreign);
    EXPECT_EQ(lists.refresh(), 3u);
    ASSERT_EQ(lists.getGroup1Devices().size(), 1u);
    ASSERT_EQ(lists.getGroup3Devices().size(), 1u);
    EXPECT_TRUE(isHeadphonesClass(lists.getGroup1Devices().front()));
    EXPECT_FALSE(isHeadphonesClass(lists.getGroup3Devices().front()));
    EXPECT_EQ(lists.getAllDevices().size(), 3u);
    for (const auto& d : lists.getAllDevices())
        EXPECT_FALSE(d->getDeviceInfo()->inDfuMode); // opened

    // Units other than the first are still plugged in, so the empty result comes from the failed
    // enumeration: a failure clears the lists instead of keeping the earlier devices.
    bus().setCallStatus("EnumerateDevices", sim::status::injectedFailure);
    bus().unplug(bus().units().front());
    EXPECT_EQ(lists.refresh(), 0u);
    EXPECT_TRUE(lists.getAllDevices().empty());
}

TEST_F(UsbDeviceLists, EnumerateMakesTheClassOfEachGroup)
{
    // Group 3 is plugged in before group 1 because the checks below expect plug order, not group
    // order.
    bus().plug(headphones("G3", 0x002F));
    bus().plug(headphones("G1", 0x000E));
    const NVK::SupportedDeviceIdList wide{{NVK::settings::makerVendorId(), NVK::anyProduct}};
    bus().plug(headphones("NOGROUP", 0x0042));
    const auto devices = handler.enumerateDevices(wide);
    ASSERT_EQ(devices.size(), 3u);
    auto it = devices.begin();
    EXPECT_FALSE(isHeadphonesClass(*it));
    // The unit itself is 0x002F, so a match with 0x0010 shows that the device got its group's ids
    // and not just its own.
    EXPECT_TRUE((*it)->matches({NVK::settings::makerVendorId(), 0x0010, ""})); // group 3's list
    ++it;
    EXPECT_TRUE(isHeadphonesClass(*it));
    // The wide list would accept 0x000C, so the refusal proves that the device did not take over
    // the list passed in.
    EXPECT_FALSE((*it)->matches({NVK::settings::makerVendorId(), 0x000C, ""})); // group 1's list
    ++it;
    EXPECT_FALSE(isHeadphonesClass(*it));
    EXPECT_TRUE((*it)->matches({NVK::settings::makerVendorId(), 0x0099, ""})); // the list passed in
}

TEST_F(UsbDeviceLists, HandlerNamesOneDriverAndClonesOverTheSameGroups)
{
    const auto classIds = handler.getDriverClsids();
    ASSERT_EQ(classIds.size(), 1u);
    EXPECT_EQ(classIds[0], NVK::settings::driverClassId());
    // A class id in text form has 32 hex digits, 4 hyphens and 2 braces, which makes 38
    // characters.
    EXPECT_EQ(classIds[0].size(), 38u);
    EXPECT_EQ(classIds[0].front(), L'{');
    EXPECT_EQ(classIds[0].back(), L'}');

    bus().plug(headphones("G2", 0x000C));
    const auto clone = handler.clone();
    const auto devices = clone->enumerateDevices(allProductIds);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(isHeadphonesClass(devices.front()));
    EXPECT_TRUE(devices.front()->matches({NVK::settings::makerVendorId(), 0x002E, ""})); // group 2's list
    EXPECT_EQ(clone->listPresentDevices(allProductIds).front().serialNumber, "G2");
}
