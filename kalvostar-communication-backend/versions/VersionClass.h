#pragma once
// The version class of one device type and firmware API version. Every
// version is its own class; what differs between them is chosen at compile
// time from the version numbers.

#include <cstdint>

#include "protocol/ApiVersion.h"
#include "protocol/SessionAPI.h"

namespace norvik::kalvostar::versions
{

template <int DeviceType, uint16_t Major, uint16_t Minor, uint16_t Patch>
class VersionClass final : public SessionAPI::VersionImpl
{
public:
    static constexpr int deviceType = DeviceType;
    static constexpr ApiVersion version { Major, Minor, Patch };
};

} // namespace norvik::kalvostar::versions
