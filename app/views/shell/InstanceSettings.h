#pragma once

#include <juce_core/juce_core.h>

// The application's instance GUID: 36 characters, upper-case hex digits in
// groups of 8, 4, 4, 4 and 12 joined by "-", no braces. It names the second
// instance lock; a command line equal to it lets a second copy run. A setting:
// NORVIK_INSTANCE_GUID overrides the placeholder when it has that form.
juce::String applicationInstanceGuid();

// True for text of exactly that form.
bool isInstanceGuidText(const juce::String& text);
