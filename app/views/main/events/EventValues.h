#pragma once
// The texts and numbers that pass between the main view's controls and the
// units' parameters, both ways. Every function here takes what a unit sends
// as it comes: none of them throws, whatever the text.

#include "protocol/ParamValue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace main_view_events
{

using norvik::kalvostar::ParamValue;

// A unit's text for JUCE; bytes that are not valid UTF-8 become "?".
juce::String unitText(const std::string& text);

// The text of a text value, up to its first zero byte; nothing for other kinds.
std::optional<std::string> textOf(const ParamValue& value);

// Like std::stof on the start of the text (leading blanks, sign, decimal or
// exponent form), without throwing: nothing when the text does not start with
// a number or the number is not a finite float.
std::optional<float> leadingFloat(std::string_view text);
// Like std::stoi on the start of the text, without throwing: nothing when it
// does not start with an integer or the integer is outside the int range.
std::optional<int> leadingInt(std::string_view text);

// A float truncated toward zero, kept inside the int range (0 for not-a-number).
int truncToInt(float v);

// The number v of a parameter value: a float as it is; a text read as a
// number (0 when it is none); int, unsigned and bool by their value. The ids
// whose values the handler reads itself give 0.
float parameterNumber(int parameterId, const ParamValue& value);
bool readsValueItself(int parameterId);

// Three numbers of a list text such as [50.5,75,100]; any other count of
// numbers gives 0, 0, 0.
std::array<float, 3> parseTargetVolumes(std::string_view text);
// "[" a "," b "," c "]", each to one decimal without a trailing ".0".
std::string targetVolumesText(float a, float b, float c);

// The four non-negative integers of a "button_config" text such as
// [[12,3],[0,17]]; nothing when the text holds another count.
std::optional<std::array<int, 4>> parseButtonConfig(std::string_view text);
// The ButtonActionOptions label of an action id; the first entry's label for an unknown id.
std::string buttonActionLabel(int actionId);
// The action id of a box text as decimal text; "0" for an empty or unknown text.
std::string buttonActionIdText(const std::string& boxText);
// "[[" a "," b "],[" c "," d "]]".
std::string buttonConfigText(const std::string& a, const std::string& b, const std::string& c, const std::string& d);

// The "/gap/sound_profile" text of a profile button (tags 5 to 10).
std::string soundProfileValueText(int tag);
// The profile slot (0 to 5) that a "/gap/sound_profile" number selects; nothing for other numbers.
std::optional<int> soundProfileSlotFor(float v);
// The monitoring switch (11 to 14) that a "/gap/mix" number turns on; 0 when none.
int mixSwitchFor(float v);

// What an "uwb_status" text says of the link: nothing for an empty text;
// otherwise the "conn" property (void when JSON null; 0 when absent).
struct WirelessStatus
{
    bool connVoid = false;
    bool connected = false;
};
std::optional<WirelessStatus> parseWirelessStatus(const std::string& text);
// "a2dp_conn" of a "bt_status" text: false when absent, else its integer is not 0.
bool parseBluetoothConnected(const std::string& text);
// "uwb_bt_auto" of a "configex" text. A text that is no JSON object (cut,
// unread, garbage) is unreadable: its flag is unknown, not absent.
struct AutoSwitchFlag
{
    bool readable = false;
    std::optional<bool> value; // nothing: a readable object without the property
};
AutoSwitchFlag parseAutoSwitch(const std::string& text);
// The "configex" text that sets the automatic switch.
std::string configexText(bool automaticSwitch);

// The gain echo guard's test: the knob is still in the user's hand when a
// mouse button is down on it or it was released less than 300 ms ago.
constexpr int64_t gainEchoWindowMs = 300;
bool knobStillHeld(int64_t nowMs, int64_t lastReleaseMs, bool mouseDown);

} // namespace main_view_events
