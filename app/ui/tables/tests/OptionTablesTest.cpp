/*
 * Checks the option tables word for word, then the rules that views rely on: labels unique within
 * a table, audio modes placed at the index of their number, and lookups that work in both
 * directions. The expected tables are separate copies, so an intended change to an option must be
 * made in both places.
 */
#include "ui/tables/OptionTables.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Table = std::vector<std::pair<int, std::string>>;

// Turns entries into pairs, which have a ready-made ==, while OptionEntry defines none. The order
// is kept, so comparing the results also checks the display order.
Table asPairs(const std::vector<OptionEntry>& table)
{
    Table out;
    for (const auto& e : table)
        out.emplace_back(e.id, e.label);
    return out;
}
} // namespace

TEST(OptionTables, ButtonActionsVerbatim)
{
    // The rows follow the display order, not the ids: 16 comes second and 1 next to last.
    const Table expected = {{0, "No event"},
                            {16, "Cycle between factory profiles"},
                            {17, "Cycle between custom profiles"},
                            {10, "Sound profile: enhanced bass"},
                            {11, "Sound profile: enhanced highs"},
                            {12, "Sound profile: custom 1"},
                            {13, "Sound profile: custom 2"},
                            {14, "Sound profile: custom 3"},
                            {18, "Virtual studio monitors"},
                            {2, "Mono"},
                            {5, "Side stereo"},
                            {4, "Side mono"},
                            {3, "Swap LR"},
                            {7, "Target volume A"},
                            {8, "Target volume B"},
                            {9, "Target volume C"},
                            {1, "MUTE"},
                            {6, "DIM"}};
    EXPECT_EQ(asPairs(ButtonActionOptions), expected);

    // A set drops duplicates, so a size of 18 shows that no id occurs twice. With 18 as the
    // largest id, the gap at 15 explains why 0 to 18 gives 18 entries and not 19.
    std::set<int> ids;
    for (const auto& e : ButtonActionOptions)
        ids.insert(e.id);
    EXPECT_EQ(ids.size(), 18u);
    EXPECT_EQ(ids.count(15), 0u);
    EXPECT_EQ(*ids.rbegin(), 18);
}

TEST(OptionTables, SmallTablesVerbatim)
{
    // The parentheses around each Table keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(asPairs(SampleRateOptions), (Table{{44100, "44.1 kHz"}, {48000, "48 kHz"}, {96000, "96 kHz"}}));
    EXPECT_EQ(
        asPairs(BufferSizeOptions),
        (Table{{32, "32"}, {64, "64"}, {128, "128"}, {256, "256"}, {512, "512"}, {1024, "1024"}, {2048, "2048"}}));
    EXPECT_EQ(asPairs(LinkModeOptions), (Table{{0, "Automatic"}, {1, "Manual: Velvetair"}, {2, "Manual: Bluetooth"}}));
    EXPECT_EQ(asPairs(RfRangeOptions), (Table{{0, "Default (best for most setups)"},
                                              {1, "Extended range (6 GHz Wi-Fi may interfere)"},
                                              {2, "Maximum stability"}}));
}

TEST(OptionTables, AudioModesAreIndexedByTheirNumber)
{
    const std::vector<std::string> labels = {"Analog", "Velvetair", "Bluetooth", "DMIC", "USB", ""};
    // ASSERT stops the test on a size mismatch, before the loop could index past the end of the
    // table.
    ASSERT_EQ(AudioModeOptions.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_EQ(AudioModeOptions[i].id, static_cast<int>(i));
        EXPECT_EQ(AudioModeOptions[i].label, labels[i]);
    }
}

TEST(OptionTables, LabelsAreUniqueWithinEachTable)
{
    for (const auto* table :
         {&ButtonActionOptions, &SampleRateOptions, &BufferSizeOptions, &LinkModeOptions, &RfRangeOptions})
    {
        // insert reports false in second when the label is already in the set; a fresh set per
        // table lets different tables share a label.
        std::set<std::string> labels;
        for (const auto& e : *table)
            EXPECT_TRUE(labels.insert(e.label).second) << e.label;
    }
    std::set<std::string> modes;
    for (const auto& e : AudioModeOptions)
        EXPECT_TRUE(modes.insert(e.label).second) << e.label;
}

TEST(OptionTables, LookupsBothWays)
{
    EXPECT_EQ(optionIdForLabel(SampleRateOptions, "48 kHz"), 48000);
    EXPECT_EQ(optionLabelForId(BufferSizeOptions, 2048), "2048");
    EXPECT_EQ(optionIdForLabel(ButtonActionOptions, "Virtual studio monitors"), 18);
    // The label must match exactly: without the space there is no entry, and the result is an
    // empty optional.
    EXPECT_EQ(optionIdForLabel(SampleRateOptions, "48kHz"), std::nullopt);
    EXPECT_EQ(optionLabelForId(ButtonActionOptions, 15), std::nullopt);
}
