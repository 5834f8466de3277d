#pragma once

#include <string>

// What the link-pairing and factory-reset dialogs need of one unit in use (the
// headphones or the transmitter): its connection state and the commands that
// act on it. MiddlewareDialogUnit serves it from a communication middleware;
// tests use a fake.
class IDialogUnit
{
public:
    virtual ~IDialogUnit() = default;

    virtual bool isDeviceConnected() = 0;
    virtual bool isDeviceConnectedViaUSB() = 0;
    // Starts the unit's identification (LEDs blinking); the transmitter answers
    // its current "uwb_config" text, the headphones an empty one.
    virtual std::string identify() = 0;
    virtual void identifyOff() = 0;
    // True when the unit took the configuration.
    virtual bool setUwbConfig(const std::string& config) = 0;
    // Stops the unit's device thread, sends the reset and lets the unit go; the
    // result code (0 when the reset was sent). Called on the reset thread.
    virtual int factoryReset() = 0;
    // Tells the views the unit is powering off ("power" 0). Message thread.
    virtual void reportPowerOff() = 0;
};
