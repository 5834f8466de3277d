#pragma once

#include <juce_core/juce_core.h>

namespace norvik::kalvostar::device_type
{
// What kind of unit a device is; stored as device_type in the known-devices file.
enum DeviceType : int
{
    NVH = 0,
    NVR = 1,
    NVTX = 2,
    UnknownType = 3,
};
} // namespace norvik::kalvostar::device_type

// One known unit as the known-devices store keeps it.
struct KnownDeviceRecord
{
    juce::String name;
    juce::String mac_bt_uuid;
    juce::String win_bt_mac_addr;
    juce::String serial;
    juce::int64 last_seen = 0;
    juce::int64 last_connected = 0;
    int device_type = norvik::kalvostar::device_type::UnknownType;
    bool auto_connect = false;

    bool operator==(const KnownDeviceRecord&) const = default;
};
