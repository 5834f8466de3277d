#pragma once

#include "devices/KalvostarDevice.h"
#include "files/KnownDevicesStore.h"

#include <memory>
#include <vector>

// The device manager's forgetDevices, given the managed units (held under the
// manager's lock by the caller) and the known-devices store, which may be null.
// Every unit forgets when it was last connected; then, with `all`, the store
// forgets every record and KnownDevices.json goes (to the recycle bin when it
// cannot be deleted); without, the store is reloaded and saved with every
// last_connected set to 0.
void forgetDeviceConnections(const std::vector<std::shared_ptr<norvik::kalvostar::KalvostarDevice>>& devices,
                             KnownDevicesStore* store, bool all);
