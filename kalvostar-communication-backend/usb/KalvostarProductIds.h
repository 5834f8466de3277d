#pragma once

#include "nvk/NorvikDeviceID.h"

#include <array>

namespace norvik::kalvostar {

// The family's products, all of the maker's vendor id (a setting).
extern const NVK::SupportedDeviceIdList productGroup1Ids; // headphones device class
extern const NVK::SupportedDeviceIdList productGroup2Ids; // headphones device class
extern const NVK::SupportedDeviceIdList productGroup3Ids; // plain device class
extern const NVK::SupportedDeviceIdList allProductIds;    // the three groups in order

// Look-ups take the first group that contains an id.
extern const std::array<const NVK::SupportedDeviceIdList*, 3> productGroups;

} // namespace norvik::kalvostar
