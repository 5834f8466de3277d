// The message tables and parameter-id maps of every registered version,
// checked against figures written down by hand.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TableLookup.h"

namespace norvik::kalvostar
{
namespace
{

using testing::findMessage;
using testing::NVH;
using testing::NVTX;
using testing::registeredEntry;

// Each row gives the expected size of one version's message table and of its parameter-id map. The
// two figures differ because some messages have no id: at 0.9.4 the headphones table has 25
// entries but 21 ids, since gap_dsp_settings, config_notify, factory_reset and ident are not
// mapped. A message added to or taken from a version changes these rows as well as the row ranges
// in contents, which name the exact entries.
struct Counts
{
    int type;
    ApiVersion version;
    std::size_t entries;
    // This can stay the same while the entries change. From 1.1.1 to 1.1.2 the headphones table
    // shrinks from 54 to 53 because pass goes, but the ids remain 49, as pass has no id.
    std::size_t ids;
};

// clang-format off
const Counts countsByVersion[] = {
    {NVH,  {0, 9, 4},  25, 21},
    {NVH,  {0, 9, 6},  29, 25},
    {NVH,  {0, 9, 7},  33, 29},
    {NVH,  {0, 9, 10}, 33, 29},
    {NVH,  {0, 9, 13}, 48, 44},
    {NVH,  {0, 9, 14}, 49, 45},
    {NVH,  {1, 0, 4},  49, 45},
    {NVH,  {1, 0, 6},  50, 46},
    {NVH,  {1, 0, 12}, 52, 46},
    {NVH,  {1, 0, 14}, 54, 49},
    {NVH,  {1, 1, 1},  54, 49},
    {NVH,  {1, 1, 2},  53, 49},
    {NVH,  {1, 1, 5},  53, 49},
    {NVH,  {1, 1, 6},  54, 49},
    {NVH,  {1, 1, 11}, 54, 49},
    {NVTX, {0, 9, 5},   5,  4},
    {NVTX, {0, 9, 7},   6,  5},
    {NVTX, {0, 9, 10},  7,  5},
    {NVTX, {1, 0, 4},   7,  5},
    {NVTX, {1, 0, 6},   8,  6},
    {NVTX, {1, 0, 12}, 10,  6},
    {NVTX, {1, 0, 14}, 10,  6},
    {NVTX, {1, 1, 2},   9,  6},
    {NVTX, {1, 1, 11},  9,  6},
};
// clang-format on

TEST(MessageTables, EntryAndIdCountsOfEveryVersion)
{
    for (const auto& c : countsByVersion)
    {
        // Names the row in a failure message, since all rows run through the same two checks.
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString());
        const auto entry = registeredEntry(c.type, c.version);
        EXPECT_EQ(entry.messages.size(), c.entries);
        EXPECT_EQ(entry.paramIds.size(), c.ids);
    }
}

// Rows come mostly in pairs around a change: uwb_config is absent from the headphones at 0.9.6 and
// present at 0.9.7, which pins the version that brings it. A message can also go again, as pass
// does between 1.1.1 and 1.1.2.
struct Presence
{
    int type;
    ApiVersion version;
    std::string_view name;
    // False rows matter as much as true ones, because they catch a message that appears in a table
    // too early or stays in it too long.
    bool present;
};

// clang-format off
const Presence presence[] = {
    {NVH,  {0, 9, 4},  "gap_dsp_settings", true},
    {NVH,  {0, 9, 4},  "ident",            true},
    {NVH,  {0, 9, 4},  "mode_remote",      false},
    {NVH,  {0, 9, 4},  "uwb_config",       false},
    {NVH,  {0, 9, 4},  "bt_discover",      false},
    {NVH,  {0, 9, 4},  "/gap/EQ0/B0",      false},
    {NVH,  {0, 9, 6},  "mode_remote",      true},
    {NVH,  {0, 9, 6},  "vp_enable",        true},
    {NVH,  {0, 9, 6},  "uwb_config",       false},
    {NVH,  {0, 9, 7},  "uwb_config",       true},
    {NVH,  {0, 9, 7},  "uwb_reset",        true},
    {NVH,  {0, 9, 7},  "bt_status",        true},
    {NVH,  {0, 9, 10}, "/gap/EQ2/B4",      false},
    {NVH,  {0, 9, 13}, "/gap/EQ2/B4",      true},
    {NVH,  {0, 9, 13}, "/gap/spatial",     false},
    {NVH,  {0, 9, 14}, "/gap/spatial",     true},
    {NVH,  {1, 0, 4},  "/gap/debug",       false},
    {NVH,  {1, 0, 6},  "/gap/debug",       true},
    {NVH,  {1, 0, 6},  "uwb_region",       false},
    {NVH,  {1, 0, 6},  "pass",             false},
    {NVH,  {1, 0, 12}, "uwb_region",       true},
    {NVH,  {1, 0, 12}, "pass",             true},
    {NVH,  {1, 0, 12}, "status_uwb_conn",  false},
    {NVH,  {1, 0, 14}, "status_uwb_conn",  true},
    {NVH,  {1, 0, 14}, "status_bt_conn",   true},
    {NVH,  {1, 0, 14}, "pass",             true},
    {NVH,  {1, 1, 1},  "pass",             true},
    {NVH,  {1, 1, 1},  "/gap/comm_state",  false},
    {NVH,  {1, 1, 2},  "pass",             false},
    {NVH,  {1, 1, 5},  "pass",             false},
    {NVH,  {1, 1, 5},  "/gap/comm_state",  false},
    {NVH,  {1, 1, 6},  "/gap/comm_state",  true},
    {NVH,  {1, 1, 6},  "pass",             false},
    {NVH,  {1, 1, 11}, "/gap/comm_state",  true},
    {NVTX, {0, 9, 5},  "factory_reset",    true},
    {NVTX, {0, 9, 5},  "uwb_config",       false},
    {NVTX, {0, 9, 5},  "ident",            false},
    {NVTX, {0, 9, 5},  "power",            false},
    {NVTX, {0, 9, 7},  "uwb_config",       true},
    {NVTX, {0, 9, 7},  "ident",            false},
    {NVTX, {0, 9, 10}, "ident",            true},
    {NVTX, {0, 9, 10}, "uwb_reset",        false},
    {NVTX, {1, 0, 4},  "uwb_reset",        false},
    {NVTX, {1, 0, 6},  "uwb_reset",        true},
    {NVTX, {1, 0, 6},  "uwb_region",       false},
    {NVTX, {1, 0, 12}, "uwb_region",       true},
    {NVTX, {1, 0, 12}, "pass",             true},
    {NVTX, {1, 0, 14}, "pass",             true},
    {NVTX, {1, 1, 2},  "pass",             false},
    {NVTX, {1, 1, 11}, "pass",             false},
    {NVTX, {1, 1, 11}, "uwb_region",       true},
};
// clang-format on

TEST(MessageTables, MessagesComeAndGoWithTheVersions)
{
    for (const auto& p : presence)
    {
        SCOPED_TRACE(std::to_string(p.type) + " " + p.version.toString() + " " + std::string(p.name));
        // Comparing has_value() with the flag lets one line check both presence and absence.
        EXPECT_EQ(findMessage(registeredEntry(p.type, p.version), p.name).has_value(), p.present);
    }
}

// The full expected descriptor of one message at one version. A message appears more than once
// where its descriptor changes with the version or device type, such as configex, whose size is
// 256 at 1.1.6 and 96 at 1.1.11, or uwb_config, which is read at connection only from 1.1.2 on.
struct Descriptor
{
    int type;
    ApiVersion version;
    // Besides finding the entry, the name is checked for a zero byte right behind its last
    // character. A string_view does not promise one, so table names must be backed by terminated
    // text such as string literals.
    std::string_view name;
    // "u" stands on the two USB values and "c" on the other messages, a split that
    // EveryTableKeepsTheCommonRules checks for the whole registry.
    std::string_view typeText;
    // Size in bytes, which also limits text values: the four bytes of gain just hold "-100".
    uint64_t size;
    // kind, readable, writable, flag3, inTick, atConnect, usbPolled, flag7
    std::array<uint8_t, 8> flags;
    std::string_view description;
};

// clang-format off
const Descriptor descriptors[] = {
    {NVH,  {0, 9, 4},  "/gap/meter",        "c",   1, {0, 0, 1, 0, 0, 1, 0, 0}, "Meters enabled"},
    {NVH,  {0, 9, 6},  "/gap/meter",        "c",   1, {0, 0, 1, 0, 0, 1, 0, 0}, "Meters enabled"},
    {NVH,  {0, 9, 7},  "/gap/meter",        "c",   1, {0, 0, 1, 0, 1, 1, 0, 0}, "Meters enabled"},
    {NVH,  {0, 9, 7},  "/gap/EQ0",          "c", 256, {0, 1, 1, 0, 1, 1, 0, 0}, "eq 0 settings"},
    {NVH,  {0, 9, 10}, "/gap/EQ0",          "c", 160, {0, 1, 1, 0, 1, 1, 0, 0}, "eq 0 settings"},
    {NVH,  {0, 9, 10}, "/gap/EQ2",          "c", 160, {0, 1, 1, 0, 1, 1, 0, 0}, "eq 2 settings"},
    {NVH,  {0, 9, 13}, "/gap/EQ1/B3",       "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "eq 1 band 3"},
    {NVH,  {0, 9, 10}, "uwb_config",        "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "UWB config"},
    {NVH,  {1, 1, 1},  "uwb_config",        "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "UWB config"},
    {NVH,  {1, 1, 2},  "uwb_config",        "c",  32, {0, 1, 1, 0, 1, 1, 0, 0}, "UWB config"},
    {NVH,  {1, 0, 12}, "uwb_region",        "c",   2, {0, 1, 1, 0, 1, 0, 0, 0}, "UWB region"},
    {NVH,  {1, 0, 14}, "uwb_region",        "c",   2, {0, 1, 1, 0, 1, 1, 0, 0}, "UWB region"},
    {NVH,  {1, 0, 12}, "config_notify",     "c",  64, {0, 0, 1, 0, 0, 1, 0, 0}, "notifications config for battery, signal"},
    {NVH,  {1, 0, 14}, "config_notify",     "c",  64, {0, 0, 1, 0, 1, 1, 0, 0}, "notifications config for battery, signal"},
    {NVH,  {0, 9, 4},  "configex",          "c", 256, {0, 1, 1, 0, 1, 1, 0, 0}, "configex"},
    {NVH,  {1, 1, 6},  "configex",          "c", 256, {0, 1, 1, 0, 1, 1, 0, 0}, "configex"},
    {NVH,  {1, 1, 11}, "configex",          "c",  96, {0, 1, 1, 0, 1, 1, 0, 0}, "configex"},
    {NVH,  {1, 1, 11}, "usb_sample_rate",   "u",   4, {1, 1, 1, 0, 1, 1, 1, 0}, "USB sample rate"},
    {NVH,  {0, 9, 4},  "usb_buffer_size",   "u",   4, {2, 1, 1, 0, 1, 1, 1, 0}, "USB buffer size"},
    {NVH,  {1, 1, 11}, "gap_dsp_settings",  "c", 512, {0, 1, 0, 0, 0, 1, 0, 0}, "DSP settings JSON"},
    {NVH,  {1, 1, 11}, "/gap/comm_state",   "c",   2, {0, 1, 0, 0, 0, 0, 0, 0}, "GAP SM state"},
    {NVH,  {1, 0, 12}, "pass",              "c",   6, {0, 0, 1, 0, 1, 0, 0, 0}, "password"},
    {NVH,  {1, 1, 11}, "gain",              "c",   4, {0, 1, 1, 0, 1, 0, 0, 0}, "Gain in dB"},
    {NVH,  {0, 9, 6},  "mode_remote",       "c",   1, {0, 1, 0, 0, 1, 0, 0, 0}, "Audio mode of transmitter"},
    {NVH,  {1, 0, 4},  "/gap/spatial",      "c",   2, {0, 1, 1, 0, 1, 0, 0, 0}, "Spatial audio mode"},
    {NVH,  {1, 1, 11}, "target_volume_cfg", "c",  24, {0, 1, 1, 0, 1, 1, 0, 0}, "Target volume config"},
    {NVH,  {1, 1, 11}, "bt_status",         "c", 128, {0, 1, 0, 0, 1, 0, 0, 0}, "BT status"},
    {NVH,  {1, 1, 11}, "mute",              "c",   1, {0, 1, 1, 0, 1, 0, 0, 0}, "Mute"},
    {NVH,  {1, 1, 11}, "dim",               "c",   1, {0, 1, 1, 0, 1, 0, 0, 0}, "Dim"},
    {NVH,  {1, 1, 11}, "power",             "c",   1, {0, 1, 0, 0, 0, 0, 0, 0}, "Power"},
    {NVH,  {1, 1, 11}, "/gap/meter/rate",   "c",   4, {0, 0, 1, 0, 1, 0, 0, 0}, "Meter rate"},
    {NVH,  {1, 1, 11}, "/gap/lg",           "c",   1, {0, 1, 1, 0, 1, 0, 0, 0}, "Loudness guard enabled"},
    {NVH,  {1, 1, 11}, "/gap/lg/thr",       "c",   4, {0, 1, 1, 0, 1, 0, 0, 0}, "Loudness guard threshold in dB"},
    {NVH,  {1, 1, 11}, "/gap/mix",          "c",   1, {0, 1, 1, 0, 1, 0, 0, 0}, "Monitoring options"},
    {NVH,  {1, 1, 11}, "lock",              "c",   1, {0, 1, 1, 0, 1, 1, 0, 0}, "Lock buttons mode"},
    {NVH,  {1, 1, 11}, "/gap/sound_profile","c",   2, {0, 1, 1, 0, 1, 0, 0, 0}, "Sound profile"},
    {NVH,  {1, 1, 11}, "button_config",     "c",  20, {0, 1, 1, 0, 1, 1, 0, 0}, "Buttons config"},
    {NVH,  {1, 1, 11}, "target_volume",     "c",   1, {0, 0, 1, 0, 1, 0, 0, 0}, "Target volume"},
    {NVH,  {1, 1, 11}, "mode",              "c",   1, {0, 1, 1, 0, 1, 1, 0, 0}, "Audio mode"},
    {NVH,  {1, 1, 11}, "uwb_status",        "c",  96, {0, 1, 0, 0, 1, 0, 0, 0}, "UWB status"},
    {NVH,  {0, 9, 7},  "uwb_reset",         "c",   1, {0, 0, 1, 0, 1, 0, 0, 0}, "UWB reset"},
    {NVH,  {1, 0, 14}, "status_uwb_conn",   "c",   1, {0, 1, 0, 0, 0, 0, 0, 0}, "UWB connected"},
    {NVH,  {0, 9, 4},  "factory_reset",     "c",   8, {0, 0, 1, 0, 0, 0, 0, 0}, "Factory reset"},
    {NVH,  {0, 9, 4},  "ident",             "c",   1, {0, 0, 1, 0, 0, 1, 0, 0}, "Identification LED sequence"},
    {NVH,  {0, 9, 6},  "vp_enable",         "c",   1, {0, 1, 1, 0, 1, 1, 0, 0}, "Voice prompts enable"},
    {NVH,  {0, 9, 6},  "auto_shutdown",     "c",   1, {0, 1, 1, 0, 1, 1, 0, 0}, "Auto shutdown enable"},
    {NVH,  {0, 9, 7},  "bt_discover",       "c",   1, {0, 1, 1, 0, 1, 0, 0, 0}, "BT pairing"},
    {NVH,  {1, 0, 14}, "status_bt_conn",    "c",   1, {0, 1, 0, 0, 0, 0, 0, 0}, "BT connected"},
    {NVH,  {1, 0, 6},  "/gap/debug",        "c",   1, {0, 0, 1, 0, 1, 0, 0, 0}, "GAP debug logging"},
    {NVH,  {0, 9, 4},  "/gap/EQ1",          "c", 256, {0, 1, 1, 0, 1, 1, 0, 0}, "eq 1 settings"},
    {NVH,  {1, 1, 11}, "/gap/EQ1",          "c", 160, {0, 1, 1, 0, 1, 1, 0, 0}, "eq 1 settings"},
    {NVH,  {1, 1, 11}, "/gap/EQ0/B0",       "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "eq 0 band 0"},
    {NVH,  {1, 1, 11}, "/gap/EQ2/B4",       "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "eq 2 band 4"},
    {NVH,  {0, 9, 4},  "config_notify",     "c",  64, {0, 0, 1, 0, 0, 1, 0, 0}, "notifications config for battery, signal"},
    {NVTX, {0, 9, 5},  "gain",              "c",   4, {0, 1, 1, 0, 1, 1, 1, 0}, "Gain in dB"},
    {NVTX, {1, 1, 2},  "gain",              "c",   4, {0, 1, 1, 0, 1, 1, 1, 0}, "Gain in dB"},
    {NVTX, {1, 1, 11}, "gain",              "c",   4, {0, 1, 1, 0, 1, 1, 0, 0}, "Gain in dB"},
    {NVTX, {0, 9, 5},  "mode",              "c",   1, {0, 1, 1, 0, 1, 1, 1, 0}, "Audio mode"},
    {NVTX, {1, 1, 11}, "mode",              "c",   1, {0, 1, 1, 0, 1, 1, 1, 0}, "Audio mode"},
    {NVTX, {1, 0, 12}, "uwb_region",        "c",   2, {0, 1, 1, 0, 1, 0, 0, 0}, "UWB region"},
    {NVTX, {1, 1, 11}, "uwb_config",        "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "UWB config"},
    {NVTX, {0, 9, 10}, "ident",             "c",   1, {0, 0, 1, 0, 0, 1, 0, 0}, "Identification LED sequence"},
    {NVTX, {1, 0, 14}, "pass",              "c",   6, {0, 0, 1, 0, 1, 0, 0, 0}, "password"},
    {NVTX, {1, 1, 11}, "usb_buffer_size",   "u",   4, {2, 1, 1, 0, 1, 1, 1, 0}, "USB buffer size"},
    {NVTX, {1, 1, 11}, "usb_sample_rate",   "u",   4, {1, 1, 1, 0, 1, 1, 1, 0}, "USB sample rate"},
    {NVTX, {0, 9, 5},  "factory_reset",     "c",   8, {0, 0, 1, 0, 0, 0, 0, 0}, "Factory reset"},
    {NVTX, {0, 9, 7},  "uwb_config",        "c",  32, {0, 1, 1, 0, 1, 0, 0, 0}, "UWB config"},
    {NVTX, {1, 0, 6},  "uwb_reset",         "c",   1, {0, 0, 1, 0, 1, 0, 0, 0}, "UWB reset"},
    {NVTX, {1, 1, 11}, "ident",             "c",   1, {0, 0, 1, 0, 0, 1, 0, 0}, "Identification LED sequence"},
};
// clang-format on

TEST(MessageTables, ChosenDescriptorsHaveTheirSizesFlagsAndTexts)
{
    for (const auto& d : descriptors)
    {
        SCOPED_TRACE(std::to_string(d.type) + " " + d.version.toString() + " " + std::string(d.name));
        const auto found = findMessage(registeredEntry(d.type, d.version), d.name);
        // The checks below dereference found, so a missing message must stop here. ASSERT leaves
        // the whole test, and the rows after it are then not checked in that run.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->type, d.typeText);
        EXPECT_EQ(found->size, d.size);
        EXPECT_EQ(found->flags, d.flags);
        EXPECT_EQ(found->description, d.description);
        // Transports hand the name on as a C string.
        EXPECT_EQ(found->name.data()[found->name.size()], '\0');
    }
}

// The two message lists in their table order, row 1 first.
const std::vector<std::string_view> nvhRowNames = {
    "gain",
    "mute",
    "dim",
    "power",
    "/gap/meter",
    "/gap/meter/rate",
    "gap_dsp_settings",
    "/gap/lg",
    "/gap/lg/thr",
    "/gap/mix",
    "lock",
    "/gap/sound_profile",
    "button_config",
    "target_volume",
    "target_volume_cfg",
    "usb_sample_rate",
    "usb_buffer_size",
    "mode",
    "mode_remote",
    "uwb_status",
    "uwb_config",
    "uwb_reset",
    "uwb_region",
    "status_uwb_conn",
    "config_notify",
    "factory_reset",
    "configex",
    "ident",
    "vp_enable",
    "auto_shutdown",
    "bt_discover",
    "bt_status",
    "status_bt_conn",
    "/gap/spatial",
    "/gap/debug",
    "pass",
    "/gap/comm_state",
    "/gap/EQ0",
    "/gap/EQ1",
    "/gap/EQ2",
    "/gap/EQ0/B0",
    "/gap/EQ0/B1",
    "/gap/EQ0/B2",
    "/gap/EQ0/B3",
    "/gap/EQ0/B4",
    "/gap/EQ1/B0",
    "/gap/EQ1/B1",
    "/gap/EQ1/B2",
    "/gap/EQ1/B3",
    "/gap/EQ1/B4",
    "/gap/EQ2/B0",
    "/gap/EQ2/B1",
    "/gap/EQ2/B2",
    "/gap/EQ2/B3",
    "/gap/EQ2/B4",
};
// Positions count from 1, so ident is row 9 and pass is row 10. The ranges {1, 6} and {9, 9}
// therefore take the first six names and ident but leave out uwb_reset and uwb_region. Inserting
// or moving a name here shifts the rows meant by the ranges in contents.
const std::vector<std::string_view> nvtxRowNames = {
    "gain",       "mode",      "usb_sample_rate", "usb_buffer_size", "factory_reset",
    "uwb_config", "uwb_reset", "uwb_region",      "ident",           "pass",
};

// Inclusive ranges: row numbers of a list, or parameter ids.
struct Range
{
    // Both ends count: {7, 11} stands for five numbers and {4, 4} for one. A range whose first
    // exceeds its last would add nothing, without an error.
    int first, last;
};

// The exact content of one version, written as ranges. Its totals must agree with countsByVersion:
// for the headphones at 1.1.2, rows {1, 35} and {38, 55} give 35 + 18 = 53 entries, and the ids
// {0, 21}, {27, 27} and {32, 57} give 22 + 1 + 26 = 49.
struct Contents
{
    int type;
    ApiVersion version;
    // Rows count from 1 in the name list of the device type. Gaps are messages the version lacks:
    // headphones rows 36 and 37 are pass and /gap/comm_state, so {1, 35}, {37, 55} has the second
    // without the first.
    std::vector<Range> rows;
    // These are parameter ids themselves, not positions in a list, and they start at 0.
    std::vector<Range> ids;
};

// clang-format off
const Contents contents[] = {
    {NVH,  {0, 9, 4},  {{1, 18}, {25, 28}, {38, 40}},                     {{0, 0}, {7, 11}, {16, 17}, {20, 21}, {27, 27}, {32, 38}, {40, 42}}},
    {NVH,  {0, 9, 6},  {{1, 20}, {25, 30}, {38, 40}},                     {{0, 2}, {7, 11}, {16, 21}, {27, 27}, {32, 38}, {40, 42}}},
    {NVH,  {0, 9, 7},  {{1, 22}, {25, 32}, {38, 40}},                     {{0, 2}, {4, 4}, {6, 11}, {13, 14}, {16, 21}, {27, 27}, {32, 38}, {40, 42}}},
    {NVH,  {0, 9, 10}, {{1, 22}, {25, 32}, {38, 40}},                     {{0, 2}, {4, 4}, {6, 11}, {13, 14}, {16, 21}, {27, 27}, {32, 38}, {40, 42}}},
    {NVH,  {0, 9, 13}, {{1, 22}, {25, 32}, {38, 55}},                     {{0, 2}, {4, 4}, {6, 11}, {13, 14}, {16, 21}, {27, 27}, {32, 38}, {40, 57}}},
    {NVH,  {0, 9, 14}, {{1, 22}, {25, 32}, {34, 34}, {38, 55}},           {{0, 2}, {4, 4}, {6, 14}, {16, 21}, {27, 27}, {32, 38}, {40, 57}}},
    {NVH,  {1, 0, 4},  {{1, 22}, {25, 32}, {34, 34}, {38, 55}},           {{0, 2}, {4, 4}, {6, 14}, {16, 21}, {27, 27}, {32, 38}, {40, 57}}},
    {NVH,  {1, 0, 6},  {{1, 22}, {25, 32}, {34, 35}, {38, 55}},           {{0, 2}, {4, 4}, {6, 14}, {16, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 0, 12}, {{1, 23}, {25, 32}, {34, 36}, {38, 55}},           {{0, 2}, {4, 4}, {6, 14}, {16, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 0, 14}, {{1, 36}, {38, 55}},                               {{0, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 1, 1},  {{1, 36}, {38, 55}},                               {{0, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 1, 2},  {{1, 35}, {38, 55}},                               {{0, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 1, 5},  {{1, 35}, {38, 55}},                               {{0, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 1, 6},  {{1, 35}, {37, 55}},                               {{0, 21}, {27, 27}, {32, 57}}},
    {NVH,  {1, 1, 11}, {{1, 35}, {37, 55}},                               {{0, 21}, {27, 27}, {32, 57}}},
    {NVTX, {0, 9, 5},  {{1, 5}},                                          {{22, 25}}},
    {NVTX, {0, 9, 7},  {{1, 6}},                                          {{4, 4}, {22, 25}}},
    {NVTX, {0, 9, 10}, {{1, 6}, {9, 9}},                                  {{4, 4}, {22, 25}}},
    {NVTX, {1, 0, 4},  {{1, 6}, {9, 9}},                                  {{4, 4}, {22, 25}}},
    {NVTX, {1, 0, 6},  {{1, 7}, {9, 9}},                                  {{4, 4}, {6, 6}, {22, 25}}},
    {NVTX, {1, 0, 12}, {{1, 10}},                                         {{4, 4}, {6, 6}, {22, 25}}},
    {NVTX, {1, 0, 14}, {{1, 10}},                                         {{4, 4}, {6, 6}, {22, 25}}},
    {NVTX, {1, 1, 2},  {{1, 9}},                                          {{4, 4}, {6, 6}, {22, 25}}},
    {NVTX, {1, 1, 11}, {{1, 9}},                                          {{4, 4}, {6, 6}, {22, 25}}},
};
// clang-format on

// Every table holds exactly its rows, in list order, and its map exactly its ids.
TEST(MessageTables, EveryTableHoldsExactlyItsRowsInListOrder)
{
    for (const auto& c : contents)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString());
        // The same row number means different messages on the two device types, so the list must
        // be chosen before the ranges are expanded.
        const auto& rowNames = c.type == NVH ? nvhRowNames : nvtxRowNames;
        std::vector<std::string_view> expected;
        // Ranges are expanded in the order written, so they have to ascend for the expected names
        // to follow the list. Row 1 is index 0, hence the minus one, and at() throws on a row
        // outside the list instead of reading past it.
        for (const auto& r : c.rows)
            for (int row = r.first; row <= r.last; ++row)
                expected.push_back(rowNames.at(static_cast<std::size_t>(row - 1)));
        // A set is enough for the ids because their order has no meaning here, unlike that of the
        // rows.
        std::set<int> expectedIds;
        for (const auto& r : c.ids)
            for (int id = r.first; id <= r.last; ++id)
                expectedIds.insert(id);

        const auto entry = registeredEntry(c.type, c.version);
        // A vector keeps both order and repeats, so the comparison below fails on swapped,
        // doubled, missing or extra entries alike.
        std::vector<std::string_view> names;
        for (const auto& d : entry.messages)
            names.push_back(d.name);
        std::set<int> ids;
        for (const auto& [id, name] : entry.paramIds)
            ids.insert(id);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(ids, expectedIds);
    }
}

// Rules that hold in every table of both device types.
TEST(MessageTables, EveryTableKeepsTheCommonRules)
{
    // Messages for which isCommand() must be true. In the descriptor rows above they are the ones
    // with readable 0 and writable 1. A new message of that kind has to be added here, or the
    // check in the loop fails for it.
    const std::set<std::string_view> commands = {"/gap/meter", "/gap/meter/rate", "target_volume",
                                                 "uwb_reset",  "config_notify",   "factory_reset",
                                                 "ident",      "/gap/debug",      "pass"};
    for (const int type : {NVH, NVTX})
    {
        // This walks the registry itself and not a list written by hand, so a newly registered
        // version comes under these rules without a new row.
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        {
            SCOPED_TRACE(std::to_string(type) + " " + entry.version.toString());
            // Filled while the entries are checked and used again after the loop, for the rules
            // that concern the table as a whole.
            std::set<std::string_view> names;
            for (const auto& d : entry.messages)
            {
                SCOPED_TRACE(std::string(d.name));
                // insert() reports false in second when the name is already there, which is how a
                // repeated message is found.
                EXPECT_TRUE(names.insert(d.name).second) << "name twice";
                const bool usbValue = d.name == "usb_sample_rate" || d.name == "usb_buffer_size";
                // The kind marks the two USB values, 1 for the sample rate and 2 for the buffer
                // size, and is 0 for the rest.
                EXPECT_EQ(d.flags[0], d.name == "usb_sample_rate" ? 1 : d.name == "usb_buffer_size" ? 2 : 0);
                EXPECT_EQ(d.type, usbValue ? "u" : "c");
                EXPECT_EQ(d.flags[3], 0);
                EXPECT_EQ(d.flags[7], 0);
                EXPECT_GE(d.size, 1u);
                // The upper limit is reached by gap_dsp_settings, whose descriptor has a size of
                // 512.
                EXPECT_LE(d.size, 512u);
                EXPECT_FALSE(d.description.empty());
                // An entry that could be neither read nor written would be of no use in a table.
                EXPECT_TRUE(d.readable() || d.writable());
                EXPECT_EQ(d.isCommand(), commands.count(d.name) == 1);
                // USB polling depends on device type and version. The two USB values are polled on
                // both types, mode only on the transmitter, and gain only on the transmitter
                // before 1.1.11: at 1.1.2 the expected flag is 1, at 1.1.11 it is 0. On the
                // headphones, gain and mode are not polled.
                const bool polled = usbValue || (type == NVTX && d.name == "mode") ||
                                    (type == NVTX && d.name == "gain" && entry.version < ApiVersion{1, 1, 11});
                EXPECT_EQ(d.usbPolled(), polled);
            }
            EXPECT_TRUE(names.count("usb_sample_rate") && names.count("usb_buffer_size"));
            // The two may not share a table, but both may be missing. On the headphones pass is
            // there from 1.0.12 to 1.1.1 and /gap/comm_state from 1.1.6, while 1.1.2 and 1.1.5
            // have neither.
            EXPECT_FALSE(names.count("pass") && names.count("/gap/comm_state"));
            // An id must lead to a message of the same table, otherwise a lookup by id would end
            // at a name the version does not have. The reverse is not required, as some messages
            // have no id.
            for (const auto& [id, name] : entry.paramIds)
                EXPECT_TRUE(names.count(name)) << "id " << id << " maps " << name << " outside the table";
        }
    }
}

// Single lookups placed where the maps change. Headphones id 12 is unmapped at 0.9.13 and names
// /gap/spatial at 0.9.14. Id 5 is still unmapped at 1.0.12, although uwb_region is already in that
// table, and is mapped from 1.0.14.
struct IdCase
{
    int type;
    ApiVersion version;
    // The meaning depends on the device type: mode is id 0 on the headphones and id 22 on the
    // transmitter.
    int id;
    std::string_view name; // empty: not mapped
};

// clang-format off
const IdCase idCases[] = {
    {NVH,  {0, 9, 4},   0, "mode"},
    {NVH,  {0, 9, 4},   1, ""},
    {NVH,  {0, 9, 4},   4, ""},
    {NVH,  {0, 9, 4},  27, "button_config"},
    {NVH,  {0, 9, 4},  32, "gain"},
    {NVH,  {0, 9, 4},  42, "/gap/EQ2"},
    {NVH,  {0, 9, 4},  43, ""},
    {NVH,  {0, 9, 6},   1, "mode_remote"},
    {NVH,  {0, 9, 6},  19, "auto_shutdown"},
    {NVH,  {0, 9, 7},   4, "uwb_config"},
    {NVH,  {0, 9, 7},   6, "uwb_reset"},
    {NVH,  {0, 9, 7},  14, "bt_status"},
    {NVH,  {0, 9, 13}, 12, ""},
    {NVH,  {0, 9, 13}, 43, "/gap/EQ0/B0"},
    {NVH,  {0, 9, 13}, 47, "/gap/EQ0/B4"},
    {NVH,  {0, 9, 13}, 48, "/gap/EQ1/B0"},
    {NVH,  {0, 9, 13}, 57, "/gap/EQ2/B4"},
    {NVH,  {0, 9, 14}, 12, "/gap/spatial"},
    {NVH,  {1, 0, 4},  39, ""},
    {NVH,  {1, 0, 6},  39, "/gap/debug"},
    {NVH,  {1, 0, 12},  5, ""},
    {NVH,  {1, 0, 14},  3, "status_uwb_conn"},
    {NVH,  {1, 0, 14},  5, "uwb_region"},
    {NVH,  {1, 0, 14}, 15, "status_bt_conn"},
    {NVH,  {1, 1, 11}, 23, ""},
    {NVH,  {1, 1, 11}, 26, ""},
    {NVTX, {0, 9, 5},  22, "mode"},
    {NVTX, {0, 9, 5},  23, "gain"},
    {NVTX, {0, 9, 5},  24, "usb_sample_rate"},
    {NVTX, {0, 9, 5},  25, "usb_buffer_size"},
    {NVTX, {0, 9, 5},   4, ""},
    {NVTX, {0, 9, 7},   4, "uwb_config"},
    {NVTX, {1, 0, 4},   6, ""},
    {NVTX, {1, 0, 6},   6, "uwb_reset"},
    {NVTX, {1, 1, 11}, 32, ""},
    {NVTX, {1, 1, 11},  5, ""},
};
// clang-format on

TEST(ParamIdMaps, IdsNameTheirMessagesFromTheirVersionOn)
{
    for (const auto& c : idCases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString() + " id " + std::to_string(c.id));
        // The map is held in a local so that find() and end() belong to the same object. Iterators
        // taken from two separate copies could not be compared.
        const auto ids = registeredEntry(c.type, c.version).paramIds;
        const auto found = ids.find(c.id);
        // Three outcomes are kept apart: an id that must be unmapped, one that is missing, and one
        // whose name is compared. The middle branch keeps the last from dereferencing end(), and
        // ADD_FAILURE, unlike an ASSERT, lets the remaining rows run.
        if (c.name.empty())
            EXPECT_EQ(found, ids.end());
        else if (found == ids.end())
            ADD_FAILURE() << "not mapped";
        else
            EXPECT_EQ(found->second, c.name);
    }
}

// Every id and the message it names wherever a version of the type maps it.
// clang-format off
const std::map<int, std::string_view> nvhIdNames = {
    { 0, "mode"},            { 1, "mode_remote"},   { 2, "uwb_status"},      { 3, "status_uwb_conn"},
    { 4, "uwb_config"},      { 5, "uwb_region"},    { 6, "uwb_reset"},       { 7, "/gap/sound_profile"},
    { 8, "/gap/lg"},         { 9, "/gap/lg/thr"},   {10, "target_volume"},   {11, "target_volume_cfg"},
    {12, "/gap/spatial"},    {13, "bt_discover"},   {14, "bt_status"},       {15, "status_bt_conn"},
    {16, "/gap/mix"},        {17, "lock"},          {18, "vp_enable"},       {19, "auto_shutdown"},
    {20, "usb_sample_rate"}, {21, "usb_buffer_size"},
    {27, "button_config"},
    {32, "gain"},            {33, "mute"},          {34, "dim"},             {35, "/gap/meter"},
    {36, "/gap/meter/rate"}, {37, "power"},         {38, "configex"},        {39, "/gap/debug"},
    {40, "/gap/EQ0"},        {41, "/gap/EQ1"},      {42, "/gap/EQ2"},
    {43, "/gap/EQ0/B0"}, {44, "/gap/EQ0/B1"}, {45, "/gap/EQ0/B2"}, {46, "/gap/EQ0/B3"}, {47, "/gap/EQ0/B4"},
    {48, "/gap/EQ1/B0"}, {49, "/gap/EQ1/B1"}, {50, "/gap/EQ1/B2"}, {51, "/gap/EQ1/B3"}, {52, "/gap/EQ1/B4"},
    {53, "/gap/EQ2/B0"}, {54, "/gap/EQ2/B1"}, {55, "/gap/EQ2/B2"}, {56, "/gap/EQ2/B3"}, {57, "/gap/EQ2/B4"},
};
// Only ids 4 and 6 are shared with the headphones, and they name the same messages there. The
// others differ although the message exists on both types: gain is 23 here and 32 there, and the
// USB values are 24 and 25 here but 20 and 21 there.
const std::map<int, std::string_view> nvtxIdNames = {
    { 4, "uwb_config"}, { 6, "uwb_reset"}, {22, "mode"}, {23, "gain"}, {24, "usb_sample_rate"}, {25, "usb_buffer_size"},
};
// clang-format on

TEST(ParamIdMaps, EveryMappedIdNamesItsOwnMessage)
{
    for (const int type : {NVH, NVTX})
    {
        // Both lists cover all versions of a type at once, so an id can have only one meaning per
        // type whatever the version.
        const auto& idNames = type == NVH ? nvhIdNames : nvtxIdNames;
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        {
            SCOPED_TRACE(std::to_string(type) + " " + entry.version.toString());
            // The check goes from the registered map to the list, so an id that a version does not
            // map yet is no failure here. Which ids a version must have is settled by contents.
            for (const auto& [id, name] : entry.paramIds)
            {
                const auto expected = idNames.find(id);
                // An id outside the list is reported by itself, since there is no expected name to
                // compare it with.
                if (expected == idNames.end())
                    ADD_FAILURE() << "id " << id << " maps " << name << " but names nothing on this type";
                else
                    EXPECT_EQ(name, expected->second) << "id " << id;
            }
        }
    }
}

// Ids may be added from one version to the next but not dropped or given another message, so an id
// known from an older version keeps its meaning on a newer one. Messages without an id, such as
// pass, can still leave the tables.
TEST(ParamIdMaps, EachMapHoldsTheMapOfEveryEarlierVersionAndOnlyItsTypesIds)
{
    // Every id the transmitter may use. Of these, only 4 and 6 may also appear in a headphones
    // map.
    const std::set<int> nvtxIds = {4, 6, 22, 23, 24, 25};
    for (const int type : {NVH, NVTX})
    {
        // Starts empty for each device type, so the first version has nothing to compare with and
        // the headphones ids are not demanded of the transmitter.
        std::map<int, std::string_view> earlier;
        // The comparison relies on entriesFor() giving the versions from oldest to newest. In
        // another order, an id added later would be reported as dropped.
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        {
            SCOPED_TRACE(std::to_string(type) + " " + entry.version.toString());
            for (const auto& [id, name] : earlier)
            {
                const auto found = entry.paramIds.find(id);
                // Must be an ASSERT, because the next line dereferences found. The first dropped
                // id therefore ends the test for both device types.
                ASSERT_NE(found, entry.paramIds.end()) << "id " << id << " dropped";
                EXPECT_EQ(found->second, name);
            }
            for (const auto& [id, name] : entry.paramIds)
            {
                // Allowed are 0 to 57 without 26 and without 28 to 31. Id 27 passes and is
                // button_config on the headphones.
                EXPECT_TRUE(id >= 0 && id <= 57 && id != 26 && (id < 28 || id > 31)) << id;
                // Both sides must agree. Id 22 on the headphones gives true against false and
                // fails, and so does id 32 on the transmitter with false against true. Id 4 gives
                // true on both sides for either type.
                EXPECT_EQ(nvtxIds.count(id) == 1, type == NVTX || id == 4 || id == 6) << id;
            }
            // Keeping only the previous map is enough: if each map contains the one before it, it
            // contains all earlier ones too.
            earlier = entry.paramIds;
        }
    }
}

} // namespace
} // namespace norvik::kalvostar
