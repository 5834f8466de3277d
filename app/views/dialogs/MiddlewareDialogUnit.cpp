/*
 * Forwards a dialog's requests to the middleware, except the factory reset, which goes to the unit
 * itself. The middleware is held by reference and must outlive this object.
 */
#include "views/dialogs/MiddlewareDialogUnit.h"

#include "core/ReturnValue.h"

using norvik::kalvostar::ReturnValue;

MiddlewareDialogUnit::MiddlewareDialogUnit(CommunicationMiddleware& mw, UnitInUse inUse)
    : middleware(mw), unitInUse(std::move(inUse))
{
}

bool MiddlewareDialogUnit::isDeviceConnected() { return middleware.isDeviceConnected(); }

bool MiddlewareDialogUnit::isDeviceConnectedViaUSB() { return middleware.isDeviceConnectedViaUSB(); }

std::string MiddlewareDialogUnit::identify() { return middleware.identify(); }

void MiddlewareDialogUnit::identifyOff() { middleware.identifyOff(); }

bool MiddlewareDialogUnit::setUwbConfig(const std::string& config) { return middleware.setUwbConfig(config); }

int MiddlewareDialogUnit::factoryReset()
{
    // Stopped before the unit is looked up, so the thread stays stopped even when no unit is
    // found.
    middleware.stopDeviceThread();
    // An unset function and a null unit end in the same BleNotConnected result.
    const auto unit = unitInUse ? unitInUse() : nullptr;
    if (unit == nullptr)
        return norvik::kalvostar::toInt(ReturnValue::BleNotConnected);
    return norvik::kalvostar::toInt(unit->factoryReset());
}

void MiddlewareDialogUnit::reportPowerOff() { middleware.reportPowerOff(); }
