#pragma once

// What the update request's User-Agent tells about the machine: the Windows
// version name, the processor's brand string and the user's language. Here
// they come from JUCE's system statistics, CPUID and LC_ALL / LANG.

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace norvik::update
{

// "Windows 2000" to "Windows 11", else "Unknown OS".
juce::String systemName(juce::SystemStats::OperatingSystemType type);

// The CPUID brand string (printable ASCII only), trimmed; empty when the
// processor has no brand leaves.
juce::String processorBrand();
// The same from CPUID's answers: the highest extended leaf and EAX, EBX, ECX,
// EDX of the leaves 0x80000002 to 0x80000004.
juce::String processorBrandFromCpuid(uint32_t highestExtendedLeaf, const std::array<uint32_t, 12>& brandRegisters);

// The ISO 639 language of the user's locale, "en" when none is set.
juce::String userLanguage();
// The same from the values of LC_ALL and LANG (either may be null); only a
// plain language code (2 to 8 ASCII letters) is taken, lower-cased.
juce::String languageFromLocale(const char* lcAll, const char* lang);

// applicationId "/1.0.0 (" system "; " processor "; " language ")", empty parts kept.
juce::String composeUserAgent(const juce::String& applicationId, const juce::String& system,
                              const juce::String& processor, const juce::String& language);

} // namespace norvik::update
