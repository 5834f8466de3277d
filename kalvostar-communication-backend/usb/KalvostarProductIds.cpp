/*
 * Builds the id lists of the three product groups, their union in group order, and the table
 * through which a device id is mapped to a group index. The lists are filled during static
 * initialisation, when the vendor id setting is read once per group.
 */
#include "usb/KalvostarProductIds.h"

#include "nvk/DriverSettings.h"

namespace norvik::kalvostar
{

namespace
{
NVK::SupportedDeviceIdList makerProducts(std::initializer_list<uint16_t> products)
{
    const uint16_t vendor = NVK::settings::makerVendorId();
    NVK::SupportedDeviceIdList list;
    for (const auto product : products)
        list.push_back({vendor, product});
    return list;
}
} // namespace

const NVK::SupportedDeviceIdList productGroup1Ids = makerProducts({0x000E, 0x002D});
const NVK::SupportedDeviceIdList productGroup2Ids = makerProducts({0x000C, 0x000D, 0x002E});
const NVK::SupportedDeviceIdList productGroup3Ids = makerProducts({0x0010, 0x002F});
// Stays below the three groups: constants of one source file are initialised in the order written,
// and this one reads them.
const NVK::SupportedDeviceIdList allProductIds =
    NVK::joinDeviceIdLists({productGroup1Ids, productGroup2Ids, productGroup3Ids});
const ProductGroups productGroups{&productGroup1Ids, &productGroup2Ids, &productGroup3Ids};

size_t productGroupOf(const ProductGroups& groups, const NVK::NorvikDeviceID& id)
{
    for (size_t g = 0; g < groups.size(); ++g)
        if (NVK::idListContains(*groups[g], id.vendorId, id.productId))
            return g;
    return groups.size();
}

} // namespace norvik::kalvostar
