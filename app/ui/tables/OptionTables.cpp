/*
 * Holds the fixed option lists and searches them in both directions, from label to id and back.
 * The tables are built during static initialisation, so static initialisers in other source files
 * must not rely on them.
 */
#include "ui/tables/OptionTables.h"

// Ids are out of order and skip 15, so a row's position cannot stand for its id.
const std::vector<OptionEntry> ButtonActionOptions = {
    {0, "No event"},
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
    {6, "DIM"},
};

const std::vector<OptionEntry> SampleRateOptions = {
    {44100, "44.1 kHz"},
    {48000, "48 kHz"},
    {96000, "96 kHz"},
};

const std::vector<OptionEntry> BufferSizeOptions = {
    {32, "32"}, {64, "64"}, {128, "128"}, {256, "256"}, {512, "512"}, {1024, "1024"}, {2048, "2048"},
};

const std::vector<ModeEntry> AudioModeOptions = {
    {"Analog", 0}, {"Velvetair", 1}, {"Bluetooth", 2}, {"DMIC", 3}, {"USB", 4}, {"", 5},
};

const std::vector<OptionEntry> LinkModeOptions = {
    {0, "Automatic"},
    {1, "Manual: Velvetair"},
    {2, "Manual: Bluetooth"},
};

const std::vector<OptionEntry> RfRangeOptions = {
    {0, "Default (best for most setups)"},
    {1, "Extended range (6 GHz Wi-Fi may interfere)"},
    {2, "Maximum stability"},
};

// Labels must match exactly: in the sample rate table "48 kHz" gives 48000, while "48kHz" gives
// nullopt.
std::optional<int> optionIdForLabel(const std::vector<OptionEntry>& table, const std::string& label)
{
    for (const auto& entry : table)
        if (entry.label == label)
            return entry.id;
    return std::nullopt;
}

// Returns a copy of the first match's label, and nullopt for an unlisted id, such as 15 in the
// button table.
std::optional<std::string> optionLabelForId(const std::vector<OptionEntry>& table, int id)
{
    for (const auto& entry : table)
        if (entry.id == id)
            return entry.label;
    return std::nullopt;
}
