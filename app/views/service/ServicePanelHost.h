#pragma once

#include "interfaces/IKalvostarDevice.h"

#include <memory>

// What the service panel needs of the main view: the units in use and the few
// actions it triggers there. Message thread only.
class IServicePanelHost
{
public:
    virtual ~IServicePanelHost() = default;

    // The headphones or transmitter unit in use, or null.
    virtual std::shared_ptr<norvik::kalvostar::IKalvostarDevice> getHeadphonesInUse() = 0;
    virtual std::shared_ptr<norvik::kalvostar::IKalvostarDevice> getTransmitterInUse() = 0;
    // Switches the meter notifications of the headphones in use; nothing without one.
    virtual void setHeadphonesMeters(bool on) = 0;
    // all false: forget only that units have been connected; true: every known unit.
    virtual void forgetDevices(bool all) = 0;
    // The connect path's own firmware-version comparison (not saved).
    virtual void setFwUpdateCheckEnabled(bool enabled) = 0;
};
