#pragma once
// A unit-notifications listener that hears everything and does nothing with
// it: tests and benchmarks override only the notifications they watch.

#include "interfaces/IKalvostarDevice.h"

#include <cstdint>
#include <string>

namespace norvik::testing
{

class IgnoringNotificationsListener : public norvik::kalvostar::IKalvostarDeviceNotificationsListener
{
public:
    using IKalvostarDevice = norvik::kalvostar::IKalvostarDevice;

    void statusReceived(IKalvostarDevice*, const norvik::kalvostar::DeviceStatusRecord&) override {}
    void batteryStatusReceived(IKalvostarDevice*, int, bool, bool, bool) override {}
    void uwbRssiReceived(IKalvostarDevice*, int) override {}
    void deviceEventReceived(IKalvostarDevice*, const int[2]) override {}
    void parameterChanged(IKalvostarDevice*, const std::string&, const std::string&) override {}
    void transferProgress(int, int, bool, const std::string&, uint32_t, float, float) override {}
    void gapLogReceived(IKalvostarDevice*, const std::string&) override {}
    void gapFileUploadFinished(IKalvostarDevice*) override {}
};

} // namespace norvik::testing
