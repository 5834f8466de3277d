#pragma once

#include <cstdint>

namespace norvik::kalvostar
{

// What statusReceived carries: levels in dB as floats, flags as ints, filled
// from a unit's status or meter record. Fields a record does not carry are 0.
struct DeviceStatusRecord
{
    float inputLevelLeft = 0.0f;
    float inputLevelRight = 0.0f;
    float outputLevelLeft = 0.0f;
    float outputLevelRight = 0.0f;
    float extra4 = 0.0f;
    float extra5 = 0.0f;
    float outputMark = 0.0f;
    int32_t outputFlagLeft = 0;
    int32_t outputFlagRight = 0;
    float extra9 = 0.0f;
    float extra10 = 0.0f;
    float extra11 = 0.0f;
    int32_t inputFlagLeft = 0;
    int32_t inputFlagRight = 0;
    float extra14 = 0.0f;

    bool operator==(const DeviceStatusRecord&) const = default;
};

static_assert(sizeof(DeviceStatusRecord) == 60, "fifteen 4-byte fields");

} // namespace norvik::kalvostar
