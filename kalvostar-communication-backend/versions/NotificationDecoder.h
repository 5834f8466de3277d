#pragma once
// Turns one notification of a unit into listener and transfer calls. Keeps no
// state and reads only the bytes it is given.

#include <cstddef>
#include <cstdint>

#include "interfaces/IKalvostarDevice.h"
#include "versions/DeviceStatusRecord.h"
#include "versions/VersionMatrix.h"

namespace norvik::kalvostar::versions
{

// Decodes with the rules of one decoder group. The owner (the device) and the
// listener may be null; calls on a null one are skipped. Nothing escapes onto
// the notification thread: whatever the owner or a listener throws for a value
// is logged and ends this notification only.
void decodeGuarded(Decoder group, IDownloadUploadEventListener* owner, const uint8_t* data, std::size_t length,
                   IKalvostarDeviceNotificationsListener* listener) noexcept;

} // namespace norvik::kalvostar::versions
