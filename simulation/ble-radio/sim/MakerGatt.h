#pragma once

#include "sim/BleRadio.h"

namespace norvik::sim
{

// The maker's service as the program's BLE transport addresses it.
GattLayout makerGattLayout();

} // namespace norvik::sim
