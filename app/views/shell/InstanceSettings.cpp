/*
 * Chooses the instance GUID: the environment's value if it passes the form check, otherwise the
 * built-in one.
 */
#include "views/shell/InstanceSettings.h"

namespace
{
// A placeholder, not the maker's value.
constexpr const char* placeholderGuid = "0000F00D-0000-4000-8000-00000000AB1E";
} // namespace

bool isInstanceGuidText(const juce::String& text)
{
    if (text.length() != 36)
        return false;
    // Positions 8, 13, 18 and 23 must hold a dash, and lower-case hex digits fail the check.
    for (int i = 0; i < 36; ++i)
    {
        const auto c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

juce::String applicationInstanceGuid()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable("NORVIK_INSTANCE_GUID", {});
    return isInstanceGuidText(configured) ? configured : juce::String(placeholderGuid);
}
