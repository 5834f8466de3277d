#pragma once
// The bodies behind the version classes' steps, one function per step with
// the variant that a class runs. They talk to the unit only through the
// session's direct read, direct write and staged writes.

#include <string>

#include "protocol/SessionAPI.h"
#include "versions/VersionMatrix.h"

namespace norvik::kalvostar::versions
{

ReturnValue waitUntilReady(Wait variant, SessionAPI::Impl& session, IKalvostarDevice& device);
void startNotifications(StartNotifications variant, Meters meters, SessionAPI::Impl& session, IKalvostarDevice& device);
void startMonitoring(StartMonitoring variant, Meters meters, SessionAPI::Impl& session, IKalvostarDevice& device);
void setMeters(Meters variant, SessionAPI::Impl& session, IKalvostarDevice& device, bool on);
bool probeResponsive(Probe variant, SessionAPI::Impl& session, IKalvostarDevice& device);

void factoryReset(SessionAPI::Impl& session, IKalvostarDevice& device);
std::string identify(Identify variant, SessionAPI::Impl& session, IKalvostarDevice& device);
void identifyOff(bool sends, SessionAPI::Impl& session, IKalvostarDevice& device);
bool setUwbConfig(bool sends, SessionAPI::Impl& session, IKalvostarDevice& device, const std::string& config);
void setUwbRegion(Region variant, SessionAPI::Impl& session, IKalvostarDevice& device, int region, int value);

void readDeviceSettings(SettingsKeys keys, SessionAPI::Impl& session);

} // namespace norvik::kalvostar::versions
