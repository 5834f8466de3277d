#pragma once

#include "views/connection/CommunicationMiddleware.h"
#include "views/dialogs/DialogUnit.h"

#include <functional>
#include <memory>

// IDialogUnit over a communication middleware. unitInUse gives the unit attached
// to that middleware (the main view's unit in use of that kind); the factory reset
// goes to it directly so that its result is not lost.
class MiddlewareDialogUnit : public IDialogUnit
{
public:
    using UnitInUse = std::function<std::shared_ptr<norvik::kalvostar::KalvostarDevice>()>;

    MiddlewareDialogUnit(CommunicationMiddleware& middleware, UnitInUse unitInUse);

    bool isDeviceConnected() override;
    bool isDeviceConnectedViaUSB() override;
    std::string identify() override;
    void identifyOff() override;
    bool setUwbConfig(const std::string& config) override;
    int factoryReset() override;
    void reportPowerOff() override;

private:
    CommunicationMiddleware& middleware;
    UnitInUse unitInUse;
};
