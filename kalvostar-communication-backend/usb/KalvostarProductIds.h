#pragma once

#include "nvk/NorvikDeviceID.h"

#include <array>
#include <cstddef>

namespace norvik::kalvostar
{

// The family's products, all of the maker's vendor id (a setting).
extern const NVK::SupportedDeviceIdList productGroup1Ids; // headphones device class
extern const NVK::SupportedDeviceIdList productGroup2Ids; // headphones device class
extern const NVK::SupportedDeviceIdList productGroup3Ids; // plain device class
extern const NVK::SupportedDeviceIdList allProductIds;    // the three groups in order

using ProductGroups = std::array<const NVK::SupportedDeviceIdList*, 3>;

// Look-ups take the first group that contains an id.
extern const ProductGroups productGroups;

// Index of the first of groups that contains the id; groups.size() when none does.
size_t productGroupOf(const ProductGroups& groups, const NVK::NorvikDeviceID& id);

} // namespace norvik::kalvostar
