/*
 * Reads each setting through chooseSetting, which hands the variable's text to the validator
 * passed with it and returns either that text or the build's value. Nothing is kept between calls,
 * so fromEnvironment sees the environment as it is at that moment.
 */
#include "update/UpdateServerSettings.h"

#include <cstdlib>

namespace
{
juce::String environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

juce::String chooseSetting(const char* name, const juce::String& placeholder, bool (*isValid)(const juce::String&))
{
    const juce::String value = environmentValue(name);
    // An unset and an empty variable look the same here; both take the placeholder without a log
    // line.
    if (value.isEmpty())
        return placeholder;
    if (isValid(value))
        return value;
    juce::Logger::writeToLog(juce::String("Ignoring ") + name + ": not a valid value");
    return placeholder;
}
} // namespace

bool UpdateServerSettings::isValidBaseUrl(const juce::String& url)
{
    // Only HTTPS: the answer names the files the program downloads and runs.
    return url.startsWithIgnoreCase("https://") && url.length() > 8 &&
           url.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/[]%");
}

bool UpdateServerSettings::isValidApplicationId(const juce::String& id)
{
    // The test for emptiness is needed because containsOnly accepts an empty text.
    return id.isNotEmpty() && id.length() <= 255 &&
           id.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._");
}

UpdateServerSettings UpdateServerSettings::fromEnvironment()
{
    return {chooseSetting("NORVIK_UPDATE_SERVER_URL", NORVIK_UPDATE_SERVER_URL_DEFAULT, &isValidBaseUrl),
            chooseSetting("NORVIK_UPDATE_APP_ID", NORVIK_UPDATE_APP_ID_DEFAULT, &isValidApplicationId)};
}
