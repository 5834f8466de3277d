/*
 * Holds the message descriptions of both device types once and derives the table of any version
 * from them. buildTable() takes a row list and a version, counts the rows whose range holds it,
 * and fills an array of just that size with the descriptors made by descriptorOf(). A difference
 * between versions is thus written as a range or an older value in a row, not as a second table.
 * Row order carries over to the tables, so moving a row moves its entry in the versions that have
 * it.
 */
#pragma once
// The message rows of every firmware API version, one list per device type.
// A version's table is the rows whose version range holds it, in list order,
// with the older values applied where the list says so. The tables are built
// at compile time, so registering or selecting one copies nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ApiVersion.h"
#include "protocol/PackedStructView.h"

namespace norvik::kalvostar::tables
{

// The rows fill these by position, in the order of the column letters k, r, w, t, c and p above
// the lists. Reordering the fields would change the meaning of the rows without an error, since
// the fields share one type.
struct Flags
{
    // Five of these are used as 0 or 1, while kind also takes the value 2.
    uint8_t kind, readable, writable, inTick, atConnect, usbPolled;
};

// How the older tables of a device type differ from a row, up to a version.
enum class Older : uint8_t
{
    // A row can name only one older difference. A message that changed in two ways would need two
    // rows with ranges that do not overlap.
    none,
    inTickOff,
    atConnectOff,
    // The other two flag cases clear a flag; this one sets it, for a message that was polled in
    // older versions and is not in newer ones.
    usbPolledOn,
    // Replaces the row's size, whatever it is: 256 instead of 160 for "/gap/EQ0" up to 0.9.7, and
    // 256 instead of 96 for "configex" up to 1.1.6.
    size256
};

// Describes the newest form of a message, with at most one departure for older versions. The texts
// are views of string literals, which live as long as the program, so tables can share them
// without copying.
struct Row
{
    std::string_view name;
    std::string_view type;
    uint64_t size;
    Flags flags;
    std::string_view description;
    // Both ends of the range are included. The headphones row "pass" runs from 1.0.12 to 1.1.1 and
    // so appears in 1.0.12, 1.0.14 and 1.1.1, but no longer in 1.1.2.
    ApiVersion from;  // first version holding the row
    ApiVersion until; // last version holding the row
    // Rows that leave this out look the same in all versions of their range.
    Older older = Older::none;
    // Also included. For the headphones "uwb_region" it equals the first version, 1.0.12, so only
    // that version has atConnect off and 1.0.14 already has it on.
    ApiVersion olderUntil{}; // last version carrying the older value
};

// The lowest possible version, so a row starting here is in the table from the oldest version on.
inline constexpr ApiVersion any{0, 0, 0};
// The highest value of each 16-bit part, so a row ending here is also taken into versions added
// later. A message that is dropped needs a real last version instead.
inline constexpr ApiVersion latest{0xFFFF, 0xFFFF, 0xFFFF};

// clang-format off
inline constexpr Row nvhRows[] = {
//   name                  type size   k  r  w  t  c  p   description                                  from        until      older values
    {"gain",               "c",   4, {0, 1, 1, 1, 0, 0}, "Gain in dB",                                any,        latest},
    {"mute",               "c",   1, {0, 1, 1, 1, 0, 0}, "Mute",                                      any,        latest},
    {"dim",                "c",   1, {0, 1, 1, 1, 0, 0}, "Dim",                                       any,        latest},
    {"power",              "c",   1, {0, 1, 0, 0, 0, 0}, "Power",                                     any,        latest},
    {"/gap/meter",         "c",   1, {0, 0, 1, 1, 1, 0}, "Meters enabled",                            any,        latest,    Older::inTickOff,    {0, 9, 6}},
    {"/gap/meter/rate",    "c",   4, {0, 0, 1, 1, 0, 0}, "Meter rate",                                any,        latest},
    {"gap_dsp_settings",   "c", 512, {0, 1, 0, 0, 1, 0}, "DSP settings JSON",                         any,        latest},
    {"/gap/lg",            "c",   1, {0, 1, 1, 1, 0, 0}, "Loudness guard enabled",                    any,        latest},
    {"/gap/lg/thr",        "c",   4, {0, 1, 1, 1, 0, 0}, "Loudness guard threshold in dB",            any,        latest},
    {"/gap/mix",           "c",   1, {0, 1, 1, 1, 0, 0}, "Monitoring options",                        any,        latest},
    {"lock",               "c",   1, {0, 1, 1, 1, 1, 0}, "Lock buttons mode",                         any,        latest},
    {"/gap/sound_profile", "c",   2, {0, 1, 1, 1, 0, 0}, "Sound profile",                             any,        latest},
    {"button_config",      "c",  20, {0, 1, 1, 1, 1, 0}, "Buttons config",                            any,        latest},
    {"target_volume",      "c",   1, {0, 0, 1, 1, 0, 0}, "Target volume",                             any,        latest},
    {"target_volume_cfg",  "c",  24, {0, 1, 1, 1, 1, 0}, "Target volume config",                      any,        latest},
    {"usb_sample_rate",    "u",   4, {1, 1, 1, 1, 1, 1}, "USB sample rate",                           any,        latest},
    {"usb_buffer_size",    "u",   4, {2, 1, 1, 1, 1, 1}, "USB buffer size",                           any,        latest},
    {"mode",               "c",   1, {0, 1, 1, 1, 1, 0}, "Audio mode",                                any,        latest},
    {"mode_remote",        "c",   1, {0, 1, 0, 1, 0, 0}, "Audio mode of transmitter",                 {0, 9, 6},  latest},
    {"uwb_status",         "c",  96, {0, 1, 0, 1, 0, 0}, "UWB status",                                {0, 9, 6},  latest},
    {"uwb_config",         "c",  32, {0, 1, 1, 1, 1, 0}, "UWB config",                                {0, 9, 7},  latest,    Older::atConnectOff, {1, 1, 1}},
    {"uwb_reset",          "c",   1, {0, 0, 1, 1, 0, 0}, "UWB reset",                                 {0, 9, 7},  latest},
    {"uwb_region",         "c",   2, {0, 1, 1, 1, 1, 0}, "UWB region",                                {1, 0, 12}, latest,    Older::atConnectOff, {1, 0, 12}},
    {"status_uwb_conn",    "c",   1, {0, 1, 0, 0, 0, 0}, "UWB connected",                             {1, 0, 14}, latest},
    {"config_notify",      "c",  64, {0, 0, 1, 1, 1, 0}, "notifications config for battery, signal",  any,        latest,    Older::inTickOff,    {1, 0, 12}},
    {"factory_reset",      "c",   8, {0, 0, 1, 0, 0, 0}, "Factory reset",                             any,        latest},
    {"configex",           "c",  96, {0, 1, 1, 1, 1, 0}, "configex",                                  any,        latest,    Older::size256,      {1, 1, 6}},
    {"ident",              "c",   1, {0, 0, 1, 0, 1, 0}, "Identification LED sequence",               any,        latest},
    {"vp_enable",          "c",   1, {0, 1, 1, 1, 1, 0}, "Voice prompts enable",                      {0, 9, 6},  latest},
    {"auto_shutdown",      "c",   1, {0, 1, 1, 1, 1, 0}, "Auto shutdown enable",                      {0, 9, 6},  latest},
    {"bt_discover",        "c",   1, {0, 1, 1, 1, 0, 0}, "BT pairing",                                {0, 9, 7},  latest},
    {"bt_status",          "c", 128, {0, 1, 0, 1, 0, 0}, "BT status",                                 {0, 9, 7},  latest},
    {"status_bt_conn",     "c",   1, {0, 1, 0, 0, 0, 0}, "BT connected",                              {1, 0, 14}, latest},
    {"/gap/spatial",       "c",   2, {0, 1, 1, 1, 0, 0}, "Spatial audio mode",                        {0, 9, 14}, latest},
    {"/gap/debug",         "c",   1, {0, 0, 1, 1, 0, 0}, "GAP debug logging",                         {1, 0, 6},  latest},
    {"pass",               "c",   6, {0, 0, 1, 1, 0, 0}, "password",                                  {1, 0, 12}, {1, 1, 1}},
    {"/gap/comm_state",    "c",   2, {0, 1, 0, 0, 0, 0}, "GAP SM state",                              {1, 1, 6},  latest},
    {"/gap/EQ0",           "c", 160, {0, 1, 1, 1, 1, 0}, "eq 0 settings",                             any,        latest,    Older::size256,      {0, 9, 7}},
    {"/gap/EQ1",           "c", 160, {0, 1, 1, 1, 1, 0}, "eq 1 settings",                             any,        latest,    Older::size256,      {0, 9, 7}},
    {"/gap/EQ2",           "c", 160, {0, 1, 1, 1, 1, 0}, "eq 2 settings",                             any,        latest,    Older::size256,      {0, 9, 7}},
    {"/gap/EQ0/B0",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 0 band 0",                               {0, 9, 13}, latest},
    {"/gap/EQ0/B1",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 0 band 1",                               {0, 9, 13}, latest},
    {"/gap/EQ0/B2",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 0 band 2",                               {0, 9, 13}, latest},
    {"/gap/EQ0/B3",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 0 band 3",                               {0, 9, 13}, latest},
    {"/gap/EQ0/B4",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 0 band 4",                               {0, 9, 13}, latest},
    {"/gap/EQ1/B0",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 1 band 0",                               {0, 9, 13}, latest},
    {"/gap/EQ1/B1",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 1 band 1",                               {0, 9, 13}, latest},
    {"/gap/EQ1/B2",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 1 band 2",                               {0, 9, 13}, latest},
    {"/gap/EQ1/B3",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 1 band 3",                               {0, 9, 13}, latest},
    {"/gap/EQ1/B4",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 1 band 4",                               {0, 9, 13}, latest},
    {"/gap/EQ2/B0",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 2 band 0",                               {0, 9, 13}, latest},
    {"/gap/EQ2/B1",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 2 band 1",                               {0, 9, 13}, latest},
    {"/gap/EQ2/B2",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 2 band 2",                               {0, 9, 13}, latest},
    {"/gap/EQ2/B3",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 2 band 3",                               {0, 9, 13}, latest},
    {"/gap/EQ2/B4",        "c",  32, {0, 1, 1, 1, 0, 0}, "eq 2 band 4",                               {0, 9, 13}, latest},
};

// Kept apart from the headphones rows because equal names do not mean equal flags: "gain" is read
// at connect here but not there, and "mode" is USB-polled only here. The transmitter's "pass" also
// ends earlier, at 1.0.14.
inline constexpr Row nvtxRows[] = {
//   name                  type size   k  r  w  t  c  p   description                    from        until       older values
    {"gain",               "c",   4, {0, 1, 1, 1, 1, 0}, "Gain in dB",                  any,        latest,     Older::usbPolledOn, {1, 1, 2}},
    {"mode",               "c",   1, {0, 1, 1, 1, 1, 1}, "Audio mode",                  any,        latest},
    {"usb_sample_rate",    "u",   4, {1, 1, 1, 1, 1, 1}, "USB sample rate",             any,        latest},
    {"usb_buffer_size",    "u",   4, {2, 1, 1, 1, 1, 1}, "USB buffer size",             any,        latest},
    {"factory_reset",      "c",   8, {0, 0, 1, 0, 0, 0}, "Factory reset",               any,        latest},
    {"uwb_config",         "c",  32, {0, 1, 1, 1, 0, 0}, "UWB config",                  {0, 9, 7},  latest},
    {"uwb_reset",          "c",   1, {0, 0, 1, 1, 0, 0}, "UWB reset",                   {1, 0, 6},  latest},
    {"uwb_region",         "c",   2, {0, 1, 1, 1, 0, 0}, "UWB region",                  {1, 0, 12}, latest},
    {"ident",              "c",   1, {0, 0, 1, 0, 1, 0}, "Identification LED sequence", {0, 9, 10}, latest},
    {"pass",               "c",   6, {0, 0, 1, 1, 0, 0}, "password",                    {1, 0, 12}, {1, 0, 14}},
};
// clang-format on

constexpr bool holds(const Row& row, ApiVersion version) { return !(version < row.from) && !(row.until < version); }

// The descriptor a row gives in the table of one version.
constexpr PackedStructView descriptorOf(const Row& row, ApiVersion version)
{
    // Works on copies, because the row is constant and shared by the tables of the other versions.
    Flags f = row.flags;
    uint64_t size = row.size;
    // The negated comparison means "version is at or below olderUntil" and needs only the
    // less-than operator. The transmitter's "gain" has olderUntil 1.1.2, so the tables up to and
    // including 1.1.2 get usbPolled 1, and 1.1.11 keeps the 0 of the row.
    if (row.older != Older::none && !(row.olderUntil < version))
    {
        switch (row.older)
        {
        case Older::inTickOff:
            f.inTick = 0;
            break;
        case Older::atConnectOff:
            f.atConnect = 0;
            break;
        case Older::usbPolledOn:
            f.usbPolled = 1;
            break;
        case Older::size256:
            size = 256;
            break;
        // Cannot be reached past the condition above; it is listed so that the switch names every
        // enumerator and a new one stands out.
        case Older::none:
            break;
        }
    }
    // The descriptor has eight flag places for the six flags of a row. The fourth and the last are
    // fixed at 0, so inTick goes to the fifth place and not the fourth. Passing the row's flags
    // straight through would shift them.
    return PackedStructView{row.name,
                            {f.kind, f.readable, f.writable, 0, f.inTick, f.atConnect, f.usbPolled, 0},
                            row.type,
                            size,
                            row.description};
}

// Takes the array by reference so that its length N is deduced and the loop covers the whole list.
// The result must be a constant expression, since buildTable() uses it as an array size.
template <std::size_t N>
constexpr std::size_t rowCount(const Row (&rows)[N], ApiVersion version)
{
    std::size_t n = 0;
    // Counts with the same holds() test that buildTable() fills by. For the transmitter list this
    // gives 5 rows at 0.9.5, 10 at 1.0.12 and 9 at 1.1.2, where "pass" has ended.
    for (const Row& row : rows)
        n += holds(row, version) ? 1 : 0;
    return n;
}

// The table of one version, in row order.
template <const auto& Rows, uint16_t Major, uint16_t Minor, uint16_t Patch>
consteval auto buildTable()
{
    // The version comes in as template arguments because function parameters are not constant
    // expressions and could not determine the array size in the next line.
    constexpr ApiVersion version{Major, Minor, Patch};
    // The size has to be known before any row is copied, hence two passes over the rows: one to
    // count and one to fill.
    std::array<PackedStructView, rowCount(Rows, version)> table{};
    // Advances only for rows that are taken, which closes the gaps left by skipped rows and ends
    // at the size of the table. If count and fill ever disagreed, a write past the end would stop
    // compilation, because consteval code runs only in the compiler.
    std::size_t i = 0;
    for (const Row& row : Rows)
        if (holds(row, version))
            table[i++] = descriptorOf(row, version);
    return table;
}

} // namespace norvik::kalvostar::tables
