#pragma once
// Test helpers: the device types, a registered version's entry and one
// descriptor of its table.

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "protocol/ApiRegistries.h"

namespace norvik::kalvostar::testing
{

// Device types as the registrations use them.
constexpr int NVH = 0;
constexpr int NVTX = 2;

// The registered entry of exactly this version, or a test failure.
inline ApiVersionEntry registeredEntry(int deviceType, ApiVersion version)
{
    for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(deviceType))
        if (entry.version == version)
            return entry;
    ADD_FAILURE() << "no registration for type " << deviceType << " version " << version.toString();
    return {};
}

inline std::optional<PackedStructView> findMessage(const ApiVersionEntry& entry, std::string_view name)
{
    for (const auto& d : entry.messages)
        if (d.name == name)
            return d;
    return std::nullopt;
}

} // namespace norvik::kalvostar::testing
