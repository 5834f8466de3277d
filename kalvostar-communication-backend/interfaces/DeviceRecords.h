#pragma once

#include "core/ApiVersion.h"

#include <cstdint>
#include <string>

namespace norvik::kalvostar
{

// What a unit's "version" text says.
struct DeviceVersionRecord
{
    uint16_t apiMajor = 0;
    uint16_t apiMinor = 0;
    uint16_t apiPatch = 0;
    uint16_t fwMajor = 0;
    uint16_t fwMinor = 0;
    uint16_t fwPatch = 0;
    uint16_t targetMajor = 0;
    uint16_t targetMinor = 0;
    uint16_t targetPatch = 0;
    std::string text;

    ApiVersion apiVersion() const { return {apiMajor, apiMinor, apiPatch}; }
};

// Identity snapshot of a logical device.
struct DeviceInfoRecord
{
    std::string name;
    std::string serialNumber;
    std::string bleAddress;
    int region = 0;
    int deviceType = 3;
    DeviceVersionRecord version;
};

// Fills the record from a "version" text such as
// ["X","1","1","11","v2.3-rc1","1.1.12-b"]. Fields that do not have the
// expected form leave their numbers as they were; `text` is always replaced.
void parseDeviceVersion(DeviceVersionRecord& record, const std::string& text);

} // namespace norvik::kalvostar
