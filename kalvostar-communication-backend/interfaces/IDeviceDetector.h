#pragma once

#include "core/ReturnValue.h"
#include "interfaces/IKalvostarDevice.h"

#include <memory>

namespace norvik::kalvostar
{

// Receives the transports a detector finds, loses or updates.
class IDeviceDetectorListener
{
public:
    virtual void deviceFound(std::shared_ptr<IKalvostarDevice> transport) = 0;
    virtual void deviceLost(std::shared_ptr<IKalvostarDevice> transport) = 0;
    virtual void deviceUpdated(std::shared_ptr<IKalvostarDevice> transport) = 0;
    virtual void hotplugEvent() = 0;
    virtual ~IDeviceDetectorListener() = default;
};

// A source of units (BLE scan, USB hot-plug, or the device manager over both).
class IDeviceDetector
{
public:
    virtual ~IDeviceDetector() = default;
    virtual ReturnValue init() = 0;
    virtual ReturnValue scanStart() = 0;
    virtual ReturnValue scanStop() = 0;
    virtual bool isScanning() = 0;
    virtual void deinit() = 0;
    virtual void clearDevices() = 0;
    virtual void forgetDevice(std::weak_ptr<IKalvostarDevice> device) = 0;
};

} // namespace norvik::kalvostar
