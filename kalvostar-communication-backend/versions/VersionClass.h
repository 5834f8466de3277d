/*
 * Binds one device type and firmware version to its behaviour row and forwards each step of the
 * session's version interface to a free function, handing over the row's variant where the step
 * has one. The object holds no state of its own: session and device arrive with the call, and the
 * row is a compile-time constant. A step whose variant is "none" is still forwarded, and the free
 * function then sends nothing.
 */
#pragma once
// The version class of one device type and firmware API version. Every
// version is its own class; which variant of each step it runs comes from its
// row of the behaviour matrix, chosen at compile time.

#include <cstdint>

#include "protocol/SessionAPI.h"
#include "versions/NotificationDecoder.h"
#include "versions/VersionMatrix.h"
#include "versions/VersionSteps.h"

namespace norvik::kalvostar::versions
{

template <int DeviceType, uint16_t Major, uint16_t Minor, uint16_t Patch>
class VersionClass final : public SessionAPI::VersionImpl
{
public:
    // For NVH 1.1.6, for example, this row selects pollCommState for the wait and withoutMeters
    // for the start of notifications.
    static constexpr const Behaviour& behaviour = behaviourFor<DeviceType, Major, Minor, Patch>;

    ReturnValue waitUntilReady(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        return versions::waitUntilReady(behaviour.wait, session, device);
    }

    void startNotifications(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        // The meters variant goes along because this step may switch the meters on, and the row
        // decides whether that writes 1 or 3.
        versions::startNotifications(behaviour.startNotifications, behaviour.meters, session, device);
    }

    void startMonitoring(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        versions::startMonitoring(behaviour.startMonitoring, behaviour.meters, session, device);
    }

    void readDeviceSettings(SessionAPI::Impl& session, IKalvostarDevice&) override
    {
        // The device is not passed on: the settings come out of the session's own
        // "gap_dsp_settings" parameter.
        versions::readDeviceSettings(behaviour.settings, session);
    }

    void factoryReset(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        versions::factoryReset(session, device);
    }

    void onNotification(SessionAPI::Impl&, IDownloadUploadEventListener* owner, const uint8_t* data, std::size_t length,
                        IKalvostarDeviceNotificationsListener* listener) override
    {
        decodeGuarded(behaviour.decoder, owner, data, length, listener);
    }

    std::string identify(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        return versions::identify(behaviour.identify, session, device);
    }

    bool setUwbConfig(SessionAPI::Impl& session, IKalvostarDevice& device, const std::string& config) override
    {
        // The row holds a plain yes or no here; with no, nothing is sent and the result is false.
        return versions::setUwbConfig(behaviour.setsUwbConfig, session, device, config);
    }

    void identifyOff(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        versions::identifyOff(behaviour.identifyOff, session, device);
    }

    void setUwbRegion(SessionAPI::Impl& session, IKalvostarDevice& device, int region, int value) override
    {
        versions::setUwbRegion(behaviour.region, session, device, region, value);
    }

    void setMeters(SessionAPI::Impl& session, IKalvostarDevice& device, bool on) override
    {
        versions::setMeters(behaviour.meters, session, device, on);
    }

    bool probeResponsive(SessionAPI::Impl& session, IKalvostarDevice& device) override
    {
        return versions::probeResponsive(behaviour.probe, session, device);
    }
};

} // namespace norvik::kalvostar::versions
