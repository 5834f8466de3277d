/*
 * Holds two compile-time tables that tie parameter ids to message names, one for headphones and
 * one for transmitters, and turns either into the id map of a single version. A static_assert
 * first checks the ids of both tables against the range of value slots. buildParamIds then walks a
 * table, keeps the rows the given version has reached and returns them keyed by the integer id.
 * The tables are constexpr, so they are ready before any dynamic initialisation and can be read
 * while the versions register.
 */
#pragma once
// The message each parameter id names. An id names the same message in every
// version that maps it; a version maps every id whose row starts at or below
// it, so later maps only grow.

#include <map>
#include <string_view>

#include "core/ApiVersion.h"
#include "versions/ParameterIds.h"

namespace norvik::kalvostar::tables
{

using Id = norvik::ParameterId;

// One row serves its first version and all later ones. There is no end version, so a message
// cannot be withdrawn by a row.
struct ParamIdRow
{
    Id id;
    // The maps copy this view, not the characters, so it must refer to storage that lasts as long
    // as they do; the string literals in the tables do.
    std::string_view name;
    // Inclusive: {0, 9, 7} is in the map of 0.9.7 but not in that of 0.9.6, and {0, 0, 0} holds
    // for every version.
    ApiVersion from;
};

// clang-format off
inline constexpr ParamIdRow nvhParamIdRows[] = {
    {Id::mode,                     "mode",               {0, 0, 0}},
    {Id::modeRemote,               "mode_remote",        {0, 9, 6}},
    {Id::uwbStatus,                "uwb_status",         {0, 9, 6}},
    {Id::statusUwbConn,            "status_uwb_conn",    {1, 0, 14}},
    {Id::uwbConfig,                "uwb_config",         {0, 9, 7}},
    {Id::uwbRegion,                "uwb_region",         {1, 0, 14}},
    {Id::uwbReset,                 "uwb_reset",          {0, 9, 7}},
    {Id::soundProfile,             "/gap/sound_profile", {0, 0, 0}},
    {Id::loudnessGuard,            "/gap/lg",            {0, 0, 0}},
    {Id::loudnessGuardThreshold,   "/gap/lg/thr",        {0, 0, 0}},
    {Id::targetVolume,             "target_volume",      {0, 0, 0}},
    {Id::targetVolumeCfg,          "target_volume_cfg",  {0, 0, 0}},
    {Id::spatial,                  "/gap/spatial",       {0, 9, 14}},
    {Id::btDiscover,               "bt_discover",        {0, 9, 7}},
    {Id::btStatus,                 "bt_status",          {0, 9, 7}},
    {Id::statusBtConn,             "status_bt_conn",     {1, 0, 14}},
    {Id::mix,                      "/gap/mix",           {0, 0, 0}},
    {Id::lock,                     "lock",               {0, 0, 0}},
    {Id::vpEnable,                 "vp_enable",          {0, 9, 6}},
    {Id::autoShutdown,             "auto_shutdown",      {0, 9, 6}},
    {Id::usbSampleRate,            "usb_sample_rate",    {0, 0, 0}},
    {Id::usbBufferSize,            "usb_buffer_size",    {0, 0, 0}},
    {Id::buttonConfig,             "button_config",      {0, 0, 0}},
    {Id::gain,                     "gain",               {0, 0, 0}},
    {Id::mute,                     "mute",               {0, 0, 0}},
    {Id::dim,                      "dim",                {0, 0, 0}},
    {Id::meters,                   "/gap/meter",         {0, 0, 0}},
    {Id::meterRate,                "/gap/meter/rate",    {0, 0, 0}},
    {Id::power,                    "power",              {0, 0, 0}},
    {Id::configex,                 "configex",           {0, 0, 0}},
    {Id::gapDebug,                 "/gap/debug",         {1, 0, 6}},
    {Id::eq0,                      "/gap/EQ0",           {0, 0, 0}},
    {Id::eq1,                      "/gap/EQ1",           {0, 0, 0}},
    {Id::eq2,                      "/gap/EQ2",           {0, 0, 0}},
    {Id::eq0Band0,                 "/gap/EQ0/B0",        {0, 9, 13}},
    {Id::eq0Band1,                 "/gap/EQ0/B1",        {0, 9, 13}},
    {Id::eq0Band2,                 "/gap/EQ0/B2",        {0, 9, 13}},
    {Id::eq0Band3,                 "/gap/EQ0/B3",        {0, 9, 13}},
    {Id::eq0Band4,                 "/gap/EQ0/B4",        {0, 9, 13}},
    {Id::eq1Band0,                 "/gap/EQ1/B0",        {0, 9, 13}},
    {Id::eq1Band1,                 "/gap/EQ1/B1",        {0, 9, 13}},
    {Id::eq1Band2,                 "/gap/EQ1/B2",        {0, 9, 13}},
    {Id::eq1Band3,                 "/gap/EQ1/B3",        {0, 9, 13}},
    {Id::eq1Band4,                 "/gap/EQ1/B4",        {0, 9, 13}},
    {Id::eq2Band0,                 "/gap/EQ2/B0",        {0, 9, 13}},
    {Id::eq2Band1,                 "/gap/EQ2/B1",        {0, 9, 13}},
    {Id::eq2Band2,                 "/gap/EQ2/B2",        {0, 9, 13}},
    {Id::eq2Band3,                 "/gap/EQ2/B3",        {0, 9, 13}},
    {Id::eq2Band4,                 "/gap/EQ2/B4",        {0, 9, 13}},
};

// "mode", "gain" and the two USB names also occur in the headphones' table, but here they carry
// ids 22 to 25, so a view can tell the two units' values apart. uwb_config and uwb_reset share
// their ids with the headphones, yet the start is set per table: uwb_reset begins at 1.0.6 here
// and at 0.9.7 there.
inline constexpr ParamIdRow nvtxParamIdRows[] = {
    {Id::uwbConfig,                "uwb_config",         {0, 9, 7}},
    {Id::uwbReset,                 "uwb_reset",          {1, 0, 6}},
    {Id::transmitterMode,          "mode",               {0, 0, 0}},
    {Id::transmitterGain,          "gain",               {0, 0, 0}},
    {Id::transmitterUsbSampleRate, "usb_sample_rate",    {0, 0, 0}},
    {Id::transmitterUsbBufferSize, "usb_buffer_size",    {0, 0, 0}},
};
// clang-format on

// The middleware keeps a value slot for each id up to ParameterId::last.
template <std::size_t N>
constexpr bool idsHaveSlots(const ParamIdRow (&rows)[N])
{
    // Checks the range only: with last at 57 an id must lie in 0 to 57. Gaps in the numbering and
    // repeated ids pass.
    for (const ParamIdRow& row : rows)
        if (asInt(row.id) < 0 || asInt(row.id) > asInt(Id::last))
            return false;
    return true;
}
// A row with an id above ParameterId::last stops the build here, before it could index past the
// middleware's slots. Raise last together with a new highest id.
static_assert(idsHaveSlots(nvhParamIdRows) && idsHaveSlots(nvtxParamIdRows));

// The id map of one version; of a repeated id the first row counts.
template <std::size_t N>
std::map<int, std::string_view> buildParamIds(const ParamIdRow (&rows)[N], ApiVersion version)
{
    std::map<int, std::string_view> ids;
    // An equal version passes the test, which makes the start inclusive. emplace leaves an
    // existing key alone, so the order of rows decides between two that share an id.
    for (const ParamIdRow& row : rows)
        if (!(version < row.from))
            ids.emplace(asInt(row.id), row.name);
    return ids;
}

} // namespace norvik::kalvostar::tables
