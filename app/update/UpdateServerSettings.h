#pragma once

#include <juce_core/juce_core.h>

// Where the update client goes and how it names the program. The build's
// values are placeholders; NORVIK_UPDATE_SERVER_URL (an https address whose
// path is "/api/v1") and NORVIK_UPDATE_APP_ID (a reverse-domain identifier)
// override them for a real installation.
struct UpdateServerSettings
{
    juce::String baseUrl;
    juce::String applicationId;

    // The placeholders, each replaced by its environment value when that is
    // set and valid; an invalid value is logged and left unused.
    static UpdateServerSettings fromEnvironment();

    static bool isValidBaseUrl(const juce::String& url);
    static bool isValidApplicationId(const juce::String& id);
};
