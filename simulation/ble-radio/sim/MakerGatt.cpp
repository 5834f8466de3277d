/*
 * Fills a GattLayout by position, so service, request, value and notify must keep the struct's
 * order.
 */
#include "sim/MakerGatt.h"

#include "ble/GattIdentifiers.h"

namespace norvik::sim
{

GattLayout makerGattLayout()
{
    namespace gatt = kalvostar::gatt;
    return {gatt::serviceUuid(), gatt::requestCharacteristicUuid(), gatt::valueCharacteristicUuid(),
            gatt::notifyCharacteristicUuid()};
}

} // namespace norvik::sim
