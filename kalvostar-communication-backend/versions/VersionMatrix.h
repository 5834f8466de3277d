#pragma once
// Which variant of each step every version class runs. One row per class,
// in the order of the registrations; a variant "none" keeps the base
// behaviour of SessionAPI::VersionImpl.

#include <cstdint>

#include "core/ApiVersion.h"

namespace norvik::kalvostar::versions
{

enum class Wait : uint8_t
{
    none,
    pollCommState
};
enum class StartNotifications : uint8_t
{
    none,
    A,
    B,
    C
};
enum class StartMonitoring : uint8_t
{
    none,
    A,
    B,
    C
};
enum class SettingsKeys : uint8_t
{
    none,
    withoutSpatial,
    withSpatial
};
enum class Identify : uint8_t
{
    none,
    H,
    T1,
    T2
};
enum class Region : uint8_t
{
    none,
    R1,
    R2,
    R3,
    R4,
    R5
};
enum class Meters : uint8_t
{
    none,
    A,
    B
};
enum class Probe : uint8_t
{
    none,
    A,
    B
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

// clang-format off
inline constexpr Behaviour rows[] = {
//   type  version      wait           startNotif startMon settings            identify  uwbCfg identOff region  meters probe    decoder
    {0, {0, 9, 4},  W::none,          SN::A,    SM::A,   SK::withoutSpatial, I::none,  false, false,   R::none, M::A,  P::none, D::H094},
    {0, {0, 9, 6},  W::none,          SN::A,    SM::A,   SK::withoutSpatial, I::none,  false, false,   R::none, M::A,  P::none, D::H096},
    {0, {0, 9, 7},  W::none,          SN::A,    SM::A,   SK::withoutSpatial, I::none,  true,  false,   R::none, M::A,  P::none, D::H096},
    {0, {0, 9, 10}, W::none,          SN::A,    SM::A,   SK::withoutSpatial, I::H,     true,  true,    R::none, M::A,  P::none, D::H096},
    {0, {0, 9, 13}, W::none,          SN::A,    SM::A,   SK::withoutSpatial, I::H,     true,  true,    R::none, M::A,  P::none, D::H096},
    {0, {0, 9, 14}, W::none,          SN::A,    SM::A,   SK::withSpatial,    I::H,     true,  true,    R::none, M::A,  P::none, D::H096},
    {0, {1, 0, 4},  W::none,          SN::A,    SM::A,   SK::withSpatial,    I::H,     true,  true,    R::none, M::A,  P::none, D::H096},
    {0, {1, 0, 6},  W::none,          SN::A,    SM::A,   SK::withSpatial,    I::H,     true,  true,    R::none, M::A,  P::none, D::H106},
    {0, {1, 0, 12}, W::none,          SN::A,    SM::A,   SK::withSpatial,    I::H,     true,  true,    R::R1,   M::A,  P::A,    D::H106},
    {0, {1, 0, 14}, W::none,          SN::B,    SM::B,   SK::withSpatial,    I::H,     true,  true,    R::R2,   M::B,  P::A,    D::H1014},
    {0, {1, 1, 1},  W::none,          SN::B,    SM::B,   SK::withSpatial,    I::H,     true,  true,    R::R3,   M::B,  P::A,    D::H11},
    {0, {1, 1, 2},  W::none,          SN::B,    SM::B,   SK::withSpatial,    I::H,     true,  true,    R::R4,   M::B,  P::A,    D::H11},
    {0, {1, 1, 5},  W::none,          SN::C,    SM::C,   SK::withSpatial,    I::H,     true,  true,    R::R4,   M::B,  P::A,    D::H11},
    {0, {1, 1, 6},  W::pollCommState, SN::C,    SM::C,   SK::withSpatial,    I::H,     true,  true,    R::R4,   M::B,  P::B,    D::H11},
    {0, {1, 1, 11}, W::pollCommState, SN::C,    SM::C,   SK::withSpatial,    I::H,     true,  true,    R::R4,   M::B,  P::B,    D::H11},
    {2, {0, 9, 5},  W::none,          SN::none, SM::none, SK::none,          I::none,  false, false,   R::none, M::none, P::none, D::T095},
    {2, {0, 9, 7},  W::none,          SN::none, SM::none, SK::none,          I::T1,    false, false,   R::none, M::none, P::none, D::T095},
    {2, {0, 9, 10}, W::none,          SN::none, SM::none, SK::none,          I::T2,    false, true,    R::none, M::none, P::none, D::T095},
    {2, {1, 0, 4},  W::none,          SN::none, SM::none, SK::none,          I::T2,    false, true,    R::none, M::none, P::none, D::T095},
    {2, {1, 0, 6},  W::none,          SN::none, SM::none, SK::none,          I::T2,    true,  true,    R::none, M::none, P::none, D::T095},
    {2, {1, 0, 12}, W::none,          SN::none, SM::none, SK::none,          I::T2,    true,  true,    R::R1,   M::none, P::none, D::T095},
    {2, {1, 0, 14}, W::none,          SN::none, SM::none, SK::none,          I::T2,    true,  true,    R::R2,   M::none, P::none, D::T095},
    {2, {1, 1, 2},  W::none,          SN::none, SM::none, SK::none,          I::T2,    true,  true,    R::R5,   M::none, P::none, D::T095},
    {2, {1, 1, 11}, W::none,          SN::none, SM::none, SK::none,          I::T2,    true,  true,    R::R5,   M::none, P::none, D::T1111},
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
