/*
 * Converts between the texts and numbers of unit parameters and what the controls show or select,
 * in both directions. Numbers are read with strtof and strtol under range checks, and JSON goes
 * through unitText before the JUCE parser sees it. Input that cannot be read ends as an empty
 * optional, a zero or a default, depending on whether the caller has to tell it from a real value.
 * The functions share no state of their own, so they can be called in any order.
 */
#include "views/main/events/EventValues.h"

#include "ui/ControlTag.h"
#include "versions/ParameterIds.h"

#include "ui/tables/OptionTables.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace main_view_events
{

namespace
{

juce::var jsonProperty(const std::string& text, const char* name, const juce::var& fallback)
{
    // A failed parse yields a value without a dynamic object, so broken text and an absent
    // property both end in the fallback.
    const juce::var parsed = juce::JSON::parse(unitText(text));
    if (parsed.getDynamicObject() == nullptr)
        return fallback;
    return parsed.getProperty(name, fallback);
}

// strtof from the start of the text; the count of characters it took.
std::optional<float> readFloat(std::string_view text, std::size_t& taken)
{
    const std::string copy(text);
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success; a stale ERANGE would
    // reject a good number.
    errno = 0;
    const float v = std::strtof(copy.c_str(), &end);
    // Set even when the number is refused below: parseTargetVolumes uses it to tell a lone sign
    // (0) from a number out of range (above 0).
    taken = static_cast<std::size_t>(end - copy.c_str());
    if (taken == 0 || errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Unit texts are not always valid UTF-8; JUCE must never see broken sequences.
juce::String unitText(const std::string& text)
{
    if (juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())))
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    std::string ascii;
    ascii.reserve(text.size());
    for (const char c : text)
        ascii.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return juce::String(ascii.c_str());
}

std::optional<std::string> textOf(const ParamValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return std::string(text->c_str());
    return std::nullopt;
}

std::optional<float> leadingFloat(std::string_view text)
{
    std::size_t taken = 0;
    return readFloat(text, taken);
}

std::optional<int> leadingInt(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(copy.c_str(), &end, 10);
    // Where long has 32 bits an overflow shows only as ERANGE; where it has 64 bits the comparison
    // with the int limits catches it. Text after the number is ignored, so "12 ms" gives 12.
    if (end == copy.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

int truncToInt(float v)
{
    if (std::isnan(v))
        return 0;
    // 2147483520 is the largest float below 2^31. Casting a float outside the int range is
    // undefined, so both ends and not-a-number are settled before the cast.
    if (v >= 2147483520.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

bool readsValueItself(int parameterId)
{
    using P = norvik::ParameterId;
    switch (static_cast<P>(parameterId))
    {
    case P::uwbStatus:
    case P::uwbConfig:
    case P::targetVolumeCfg:
    case P::btStatus:
    case P::usbSampleRate:
    case P::usbBufferSize:
    case P::transmitterUsbSampleRate:
    case P::transmitterUsbBufferSize:
    case P::buttonConfig:
    case P::configex:
        return true;
    default:
        return parameterId >= norvik::asInt(P::eq0) && parameterId <= norvik::asInt(P::eq2Band4);
    }
}

float parameterNumber(int parameterId, const ParamValue& value)
{
    // A float is returned before the id is looked at, so the 0 for self-reading ids applies to the
    // other kinds of value only.
    if (const auto* f = std::get_if<float>(&value))
        return *f;
    // These ids carry lists, JSON or unsigned values that their handlers take from the ParamValue,
    // so no number is derived from their text here.
    if (readsValueItself(parameterId))
        return 0.0f;
    if (const auto text = textOf(value))
        return leadingFloat(*text).value_or(0.0f);
    if (const auto* i = std::get_if<int32_t>(&value))
        return static_cast<float>(*i);
    if (const auto* u = std::get_if<uint32_t>(&value))
        return static_cast<float>(*u);
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1.0f : 0.0f;
    return 0.0f;
}

// Any character that cannot start a number is a separator. "[50.5,75,100]" skips the bracket,
// reads 50.5 (4 characters), skips the comma, and so on to a count of 3. Numbers after the third
// are still counted, so that a list of four is refused instead of cut to three.
std::array<float, 3> parseTargetVolumes(std::string_view text)
{
    std::array<float, 3> found{};
    int count = 0;
    bool unusable = false;
    std::size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (!isDigit(c) && c != '-' && c != '.')
        {
            ++i;
            continue;
        }
        std::size_t taken = 0;
        const auto v = readFloat(text.substr(i), taken);
        if (!v)
        {
            // A lone "-" or "." reads as nothing; a number beyond the float range spoils the list.
            unusable = unusable || taken > 0;
            // At least one character is consumed, or a lone "-" would keep the loop at the same
            // place for ever.
            i += std::max<std::size_t>(taken, 1);
            continue;
        }
        if (count < 3)
            found[static_cast<std::size_t>(count)] = *v;
        ++count;
        i += taken;
    }
    return count == 3 && !unusable ? found : std::array<float, 3>{};
}

std::string targetVolumesText(float a, float b, float c)
{
    const auto one = [](float x)
    {
        // Adding 0.0 turns a negative zero into a plain one: -0.04 rounds to -0.0 and would
        // otherwise print as "-0". 75 prints as "75.0", then loses the "0" and the "." to give
        // "75"; 50.5 stays "50.5".
        const double r = std::round(static_cast<double>(x) * 10.0) / 10.0 + 0.0;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f", r);
        std::string t(buffer);
        if (t.size() > 1 && t.back() == '0' && t.find('.') != std::string::npos)
            t.pop_back();
        if (!t.empty() && t.back() == '.')
            t.pop_back();
        return t;
    };
    return "[" + one(a) + "," + one(b) + "," + one(c) + "]";
}

std::optional<std::array<int, 4>> parseButtonConfig(std::string_view text)
{
    std::array<int, 4> found{};
    int count = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (!isDigit(text[i]))
        {
            ++i;
            continue;
        }
        // Saturates: an overlong number names no action and reads as "No event".
        long long n = 0;
        // Capping at each digit keeps n * 10 far inside long long, however many digits follow.
        while (i < text.size() && isDigit(text[i]))
        {
            n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
            ++i;
        }
        if (count < 4)
            found[static_cast<std::size_t>(count)] = static_cast<int>(n);
        ++count;
    }
    // The brackets are not checked, only the count: "[[12,3],[0,17]]" and "12 3 0 17" both give
    // 12, 3, 0, 17.
    if (count != 4)
        return std::nullopt;
    return found;
}

std::string buttonActionLabel(int actionId)
{
    if (const auto label = optionLabelForId(ButtonActionOptions, actionId))
        return *label;
    // Needs at least one entry in ButtonActionOptions, since front() of an empty table is
    // undefined.
    return ButtonActionOptions.front().label;
}

std::string buttonActionIdText(const std::string& boxText)
{
    if (boxText.empty())
        return "0";
    if (const auto id = optionIdForLabel(ButtonActionOptions, boxText))
        return std::to_string(*id);
    return "0";
}

std::string buttonConfigText(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    return "[[" + a + "," + b + "],[" + c + "," + d + "]]";
}

// Meant for profile tags only: any other tag falls to the default case and gives its distance from
// profileCustom1.
std::string soundProfileValueText(int tag)
{
    using T = norvik::ControlTag;
    switch (static_cast<T>(tag))
    {
    case T::profileTransparent:
        return "-1";
    case T::profileEnhancedBass:
        return "3";
    case T::profileEnhancedHighs:
        return "4";
    default:
        // The custom profiles are the unit's 0 to 2.
        return std::to_string(tag - norvik::asInt(T::profileCustom1));
    }
}

std::optional<int> soundProfileSlotFor(float v)
{
    // Adding 1.5 shifts the values up by one and rounds to the nearest: -1 becomes 0.5, then 0, so
    // slot 0; 3 becomes 4.5, then 4, so slot 1; the custom profile 0 becomes 1.5, then 1, so slot
    // 3.
    const int c = truncToInt(v + 1.5f);
    switch (c)
    {
    case 0:
        return 0;
    case 4:
        return 1;
    case 5:
        return 2;
    case 1:
    case 2:
    case 3:
        return c + 2;
    default:
        return std::nullopt;
    }
}

int mixSwitchFor(float v)
{
    // Rounds to the nearest for positive numbers: 1.6 becomes 2.1, then 2, the second switch.
    const int c = truncToInt(v + 0.5f);
    return c >= 1 && c <= 4 ? norvik::asInt(norvik::mixSwitch(c)) : 0;
}

std::optional<WirelessStatus> parseWirelessStatus(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // The unit may cut its JSON text at the message size.
    const std::string closed = text.back() == '}' ? text : text + "}";
    const juce::var conn = jsonProperty(closed, "conn", juce::var(0));
    WirelessStatus status;
    status.connVoid = conn.isVoid();
    // A JSON null leaves connected false, and connVoid lets the caller tell it from a reported 0.
    status.connected = !status.connVoid && static_cast<bool>(conn);
    return status;
}

bool parseBluetoothConnected(const std::string& text)
{
    const juce::var conn = jsonProperty(text, "a2dp_conn", juce::var());
    return !conn.isVoid() && static_cast<int>(conn) != 0;
}

AutoSwitchFlag parseAutoSwitch(const std::string& text)
{
    const juce::var parsed = juce::JSON::parse(unitText(text));
    AutoSwitchFlag flag;
    // JUCE counts arrays as objects too.
    flag.readable = parsed.getDynamicObject() != nullptr;
    if (!flag.readable)
        return flag;
    const juce::var automatic = parsed.getProperty("uwb_bt_auto", juce::var());
    // A JSON null is void as well and so counts as an absent property.
    if (!automatic.isVoid())
        flag.value = static_cast<bool>(automatic);
    return flag;
}

std::string configexText(bool automaticSwitch)
{
    return std::string("{\"uwb_bt_auto\":") + (automaticSwitch ? "1}" : "0}");
}

bool knobStillHeld(int64_t nowMs, int64_t lastReleaseMs, bool mouseDown)
{
    // With a release at 1000, the knob counts as held at 1299 and as free at 1300. Both times must
    // come from the same clock.
    return mouseDown || nowMs - lastReleaseMs < gainEchoWindowMs;
}

} // namespace main_view_events
