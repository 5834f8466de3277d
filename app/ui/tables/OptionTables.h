#pragma once

#include <optional>
#include <string>
#include <vector>

// The fixed choice lists that the settings page and the main view offer: a
// device value (id) with the text shown for it (label). Each table is in display
// order and its labels are unique, since views map a chosen text back to its id.
// Read-only after static initialisation; any thread may read them.

struct OptionEntry
{
    int id;
    std::string label;
};

struct ModeEntry
{
    std::string label;
    int id;
};

// Action of a headphone button press (18 entries; id 15 does not exist).
extern const std::vector<OptionEntry> ButtonActionOptions;
// USB sample rate in Hz.
extern const std::vector<OptionEntry> SampleRateOptions;
// USB buffer size in samples.
extern const std::vector<OptionEntry> BufferSizeOptions;
// Current audio source; indexed by the mode number (position == id).
extern const std::vector<ModeEntry> AudioModeOptions;
// How the headphones choose their wireless link.
extern const std::vector<OptionEntry> LinkModeOptions;
// Radio range mode.
extern const std::vector<OptionEntry> RfRangeOptions;

// The id of the first entry with this label, or nothing.
std::optional<int> optionIdForLabel(const std::vector<OptionEntry>& table, const std::string& label);
// The label of the first entry with this id, or nothing.
std::optional<std::string> optionLabelForId(const std::vector<OptionEntry>& table, int id);
