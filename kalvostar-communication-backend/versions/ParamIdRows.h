#pragma once
// Parameter ids: the GUI's and the middleware's numbers for device messages.
// An id names the same message in every version that maps it; a version maps
// every id whose row starts at or below it, so later maps only grow.

#include <map>
#include <string_view>

#include "core/ApiVersion.h"

namespace norvik::kalvostar::tables
{

struct ParamIdRow
{
    int id;
    std::string_view name;
    ApiVersion from;
};

// clang-format off
inline constexpr ParamIdRow nvhParamIdRows[] = {
    { 0, "mode",               {0, 0, 0}},
    { 1, "mode_remote",        {0, 9, 6}},
    { 2, "uwb_status",         {0, 9, 6}},
    { 3, "status_uwb_conn",    {1, 0, 14}},
    { 4, "uwb_config",         {0, 9, 7}},
    { 5, "uwb_region",         {1, 0, 14}},
    { 6, "uwb_reset",          {0, 9, 7}},
    { 7, "/gap/sound_profile", {0, 0, 0}},
    { 8, "/gap/lg",            {0, 0, 0}},
    { 9, "/gap/lg/thr",        {0, 0, 0}},
    {10, "target_volume",      {0, 0, 0}},
    {11, "target_volume_cfg",  {0, 0, 0}},
    {12, "/gap/spatial",       {0, 9, 14}},
    {13, "bt_discover",        {0, 9, 7}},
    {14, "bt_status",          {0, 9, 7}},
    {15, "status_bt_conn",     {1, 0, 14}},
    {16, "/gap/mix",           {0, 0, 0}},
    {17, "lock",               {0, 0, 0}},
    {18, "vp_enable",          {0, 9, 6}},
    {19, "auto_shutdown",      {0, 9, 6}},
    {20, "usb_sample_rate",    {0, 0, 0}},
    {21, "usb_buffer_size",    {0, 0, 0}},
    {27, "button_config",      {0, 0, 0}},
    {32, "gain",               {0, 0, 0}},
    {33, "mute",               {0, 0, 0}},
    {34, "dim",                {0, 0, 0}},
    {35, "/gap/meter",         {0, 0, 0}},
    {36, "/gap/meter/rate",    {0, 0, 0}},
    {37, "power",              {0, 0, 0}},
    {38, "configex",           {0, 0, 0}},
    {39, "/gap/debug",         {1, 0, 6}},
    {40, "/gap/EQ0",           {0, 0, 0}},
    {41, "/gap/EQ1",           {0, 0, 0}},
    {42, "/gap/EQ2",           {0, 0, 0}},
    {43, "/gap/EQ0/B0",        {0, 9, 13}},
    {44, "/gap/EQ0/B1",        {0, 9, 13}},
    {45, "/gap/EQ0/B2",        {0, 9, 13}},
    {46, "/gap/EQ0/B3",        {0, 9, 13}},
    {47, "/gap/EQ0/B4",        {0, 9, 13}},
    {48, "/gap/EQ1/B0",        {0, 9, 13}},
    {49, "/gap/EQ1/B1",        {0, 9, 13}},
    {50, "/gap/EQ1/B2",        {0, 9, 13}},
    {51, "/gap/EQ1/B3",        {0, 9, 13}},
    {52, "/gap/EQ1/B4",        {0, 9, 13}},
    {53, "/gap/EQ2/B0",        {0, 9, 13}},
    {54, "/gap/EQ2/B1",        {0, 9, 13}},
    {55, "/gap/EQ2/B2",        {0, 9, 13}},
    {56, "/gap/EQ2/B3",        {0, 9, 13}},
    {57, "/gap/EQ2/B4",        {0, 9, 13}},
};

inline constexpr ParamIdRow nvtxParamIdRows[] = {
    { 4, "uwb_config",         {0, 9, 7}},
    { 6, "uwb_reset",          {1, 0, 6}},
    {22, "mode",               {0, 0, 0}},
    {23, "gain",               {0, 0, 0}},
    {24, "usb_sample_rate",    {0, 0, 0}},
    {25, "usb_buffer_size",    {0, 0, 0}},
};
// clang-format on

// The id map of one version; of a repeated id the first row counts.
template <std::size_t N>
std::map<int, std::string_view> buildParamIds(const ParamIdRow (&rows)[N], ApiVersion version)
{
    std::map<int, std::string_view> ids;
    for (const ParamIdRow& row : rows)
        if (!(version < row.from))
            ids.emplace(row.id, row.name);
    return ids;
}

} // namespace norvik::kalvostar::tables
