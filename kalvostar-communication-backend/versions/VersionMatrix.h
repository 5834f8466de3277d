#pragma once
// Which variant of each step every version class runs. One row per class,
// in the order of the registrations; a variant "none" keeps the base
// behaviour of SessionAPI::VersionImpl.

#include <cstdint>

#include "core/ApiVersion.h"
#include "interfaces/IKalvostarDevice.h"

namespace norvik::kalvostar::versions
{

enum class Wait : uint8_t
{
    none,
    pollCommState
};
// Meters on with their rate staged at 20 or by transport (USB 20, else 50), or
// no meters; then the battery report rate and ident are staged.
enum class StartNotifications : uint8_t
{
    none,
    metersAtFixedRate,
    metersAtTransportRate,
    withoutMeters
};
// The signal-strength report every 30, or every 20 with the mode report
// written off and staged on; the last also switches the meters on.
enum class StartMonitoring : uint8_t
{
    none,
    rssiEvery30,
    rssiAndModeReport,
    metersRssiAndModeReport
};
enum class SettingsKeys : uint8_t
{
    none,
    withoutSpatial,
    withSpatial
};
// Sends "ident" 2, reads "uwb_config", or both.
enum class Identify : uint8_t
{
    none,
    sendIdent,
    readUwbConfig,
    sendIdentAndReadUwbConfig
};
// Whether the region change needs the unlock value, patches "uwb_config" and
// turns "mode" off around it.
enum class Region : uint8_t
{
    none,
    unlockRegionOnly,
    unlockRegionAndConfig,
    unlockRegionAndConfigModeOff,
    regionAndConfigModeOff,
    regionAndConfig
};
// The value "/gap/meter" takes when the meters are switched on.
enum class Meters : uint8_t
{
    none,
    onWrites1,
    onWrites3
};
// Responsive when "/gap/lg" answers, or when "/gap/comm_state" says ready and
// "/gap/lg" answers (or says an update is needed).
enum class Probe : uint8_t
{
    none,
    loudnessGuard,
    commStateThenLoudnessGuard
};
// Notification decoders: the classes of one group decode alike.
enum class Decoder : uint8_t
{
    H094,
    H096,
    H106,
    H1014,
    H11,
    T095,
    T1111
};

struct Behaviour
{
    int deviceType;
    ApiVersion version;
    Wait wait;
    StartNotifications startNotifications;
    StartMonitoring startMonitoring;
    SettingsKeys settings;
    Identify identify;
    bool setsUwbConfig;
    bool identifyOff;
    Region region;
    Meters meters;
    Probe probe;
    Decoder decoder;
};

namespace matrix
{
using W = Wait;
using SN = StartNotifications;
using SM = StartMonitoring;
using SK = SettingsKeys;
using I = Identify;
using R = Region;
using M = Meters;
using P = Probe;
using D = Decoder;
constexpr int nvh = IKalvostarDevice::NVH;
constexpr int nvtx = IKalvostarDevice::NVTX;

// clang-format off
inline constexpr Behaviour rows[] = {
//   type  version     wait              startNotifications         startMonitoring              settings            identify                      uwbCfg  identOff  region                           meters        probe                          decoder
    {nvh,  {0, 9, 4},  W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withoutSpatial, I::none,                      false,  false,    R::none,                         M::onWrites1, P::none,                       D::H094},
    {nvh,  {0, 9, 6},  W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withoutSpatial, I::none,                      false,  false,    R::none,                         M::onWrites1, P::none,                       D::H096},
    {nvh,  {0, 9, 7},  W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withoutSpatial, I::none,                      true,   false,    R::none,                         M::onWrites1, P::none,                       D::H096},
    {nvh,  {0, 9, 10}, W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withoutSpatial, I::sendIdent,                 true,   true,     R::none,                         M::onWrites1, P::none,                       D::H096},
    {nvh,  {0, 9, 13}, W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withoutSpatial, I::sendIdent,                 true,   true,     R::none,                         M::onWrites1, P::none,                       D::H096},
    {nvh,  {0, 9, 14}, W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withSpatial,    I::sendIdent,                 true,   true,     R::none,                         M::onWrites1, P::none,                       D::H096},
    {nvh,  {1, 0, 4},  W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withSpatial,    I::sendIdent,                 true,   true,     R::none,                         M::onWrites1, P::none,                       D::H096},
    {nvh,  {1, 0, 6},  W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withSpatial,    I::sendIdent,                 true,   true,     R::none,                         M::onWrites1, P::none,                       D::H106},
    {nvh,  {1, 0, 12}, W::none,          SN::metersAtFixedRate,     SM::rssiEvery30,             SK::withSpatial,    I::sendIdent,                 true,   true,     R::unlockRegionOnly,             M::onWrites1, P::loudnessGuard,              D::H106},
    {nvh,  {1, 0, 14}, W::none,          SN::metersAtTransportRate, SM::rssiAndModeReport,       SK::withSpatial,    I::sendIdent,                 true,   true,     R::unlockRegionAndConfig,        M::onWrites3, P::loudnessGuard,              D::H1014},
    {nvh,  {1, 1, 1},  W::none,          SN::metersAtTransportRate, SM::rssiAndModeReport,       SK::withSpatial,    I::sendIdent,                 true,   true,     R::unlockRegionAndConfigModeOff, M::onWrites3, P::loudnessGuard,              D::H11},
    {nvh,  {1, 1, 2},  W::none,          SN::metersAtTransportRate, SM::rssiAndModeReport,       SK::withSpatial,    I::sendIdent,                 true,   true,     R::regionAndConfigModeOff,       M::onWrites3, P::loudnessGuard,              D::H11},
    {nvh,  {1, 1, 5},  W::none,          SN::withoutMeters,         SM::metersRssiAndModeReport, SK::withSpatial,    I::sendIdent,                 true,   true,     R::regionAndConfigModeOff,       M::onWrites3, P::loudnessGuard,              D::H11},
    {nvh,  {1, 1, 6},  W::pollCommState, SN::withoutMeters,         SM::metersRssiAndModeReport, SK::withSpatial,    I::sendIdent,                 true,   true,     R::regionAndConfigModeOff,       M::onWrites3, P::commStateThenLoudnessGuard, D::H11},
    {nvh,  {1, 1, 11}, W::pollCommState, SN::withoutMeters,         SM::metersRssiAndModeReport, SK::withSpatial,    I::sendIdent,                 true,   true,     R::regionAndConfigModeOff,       M::onWrites3, P::commStateThenLoudnessGuard, D::H11},
    {nvtx, {0, 9, 5},  W::none,          SN::none,                  SM::none,                    SK::none,           I::none,                      false,  false,    R::none,                         M::none,      P::none,                       D::T095},
    {nvtx, {0, 9, 7},  W::none,          SN::none,                  SM::none,                    SK::none,           I::readUwbConfig,             false,  false,    R::none,                         M::none,      P::none,                       D::T095},
    {nvtx, {0, 9, 10}, W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, false,  true,     R::none,                         M::none,      P::none,                       D::T095},
    {nvtx, {1, 0, 4},  W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, false,  true,     R::none,                         M::none,      P::none,                       D::T095},
    {nvtx, {1, 0, 6},  W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, true,   true,     R::none,                         M::none,      P::none,                       D::T095},
    {nvtx, {1, 0, 12}, W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, true,   true,     R::unlockRegionOnly,             M::none,      P::none,                       D::T095},
    {nvtx, {1, 0, 14}, W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, true,   true,     R::unlockRegionAndConfig,        M::none,      P::none,                       D::T095},
    {nvtx, {1, 1, 2},  W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, true,   true,     R::regionAndConfig,              M::none,      P::none,                       D::T095},
    {nvtx, {1, 1, 11}, W::none,          SN::none,                  SM::none,                    SK::none,           I::sendIdentAndReadUwbConfig, true,   true,     R::regionAndConfig,              M::none,      P::none,                       D::T1111},
};
// clang-format on
} // namespace matrix

constexpr Behaviour behaviourOf(int deviceType, ApiVersion version)
{
    for (const Behaviour& row : matrix::rows)
        if (row.deviceType == deviceType && row.version == version)
            return row;
    throw "no behaviour row for this version";
}

// A version's row, fixed at compile time: a version without a row does not build.
template <int DeviceType, uint16_t Major, uint16_t Minor, uint16_t Patch>
inline constexpr Behaviour behaviourFor = behaviourOf(DeviceType, ApiVersion{Major, Minor, Patch});

} // namespace norvik::kalvostar::versions
