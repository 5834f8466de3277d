/*
 * Turns raw facts about the machine into the short texts that composeUserAgent joins into one
 * header line. The processor and the language each have two functions: one asks CPUID or the
 * environment and hands the raw answer to the other, which depends on its arguments alone and so
 * gives the same result on every machine. Nothing is cached, so each call reads its source again.
 */
#include "update/SystemDescription.h"

#include <algorithm>
#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace norvik::update
{

juce::String systemName(juce::SystemStats::OperatingSystemType type)
{
    using OS = juce::SystemStats::OperatingSystemType;
    switch (type)
    {
    case OS::Win2000:
        return "Windows 2000";
    case OS::WinXP:
        return "Windows XP";
    case OS::WinVista:
        return "Windows Vista";
    case OS::Windows7:
        return "Windows 7";
    case OS::Windows8_0:
        return "Windows 8.0";
    case OS::Windows8_1:
        return "Windows 8.1";
    case OS::Windows10:
        return "Windows 10";
    case OS::Windows11:
        return "Windows 11";
    default:
        return "Unknown OS";
    }
}

juce::String processorBrandFromCpuid(uint32_t highestExtendedLeaf, const std::array<uint32_t, 12>& brandRegisters)
{
    // The brand is spread over three leaves, so a processor that stops short of the last one gets
    // an empty text.
    if (highestExtendedLeaf < 0x80000004u)
        return {};
    // Twelve registers of four bytes fill the 48 characters in reading order. A brand may use all
    // of them without a terminating zero, which is why the loop is bounded by the array.
    char brand[48];
    std::memcpy(brand, brandRegisters.data(), sizeof(brand));
    // Printable ASCII up to the terminating zero: the text goes into a header.
    std::string text;
    for (const char c : brand)
    {
        if (c == '\0')
            break;
        if (c >= 0x20 && c < 0x7F)
            text.push_back(c);
    }
    return juce::String(text).trim();
}

juce::String processorBrand()
{
    std::array<uint32_t, 12> registers{};
    // Gives 0 when CPUID does not answer for this range, which also falls below the limit and
    // leaves the registers zero. Otherwise leaf 1, for example, is 0x80000003 and fills registers
    // 4 to 7.
    const uint32_t highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest >= 0x80000004u)
        for (uint32_t leaf = 0; leaf < 3; ++leaf)
            __cpuid(0x80000002u + leaf, registers[leaf * 4], registers[leaf * 4 + 1], registers[leaf * 4 + 2],
                    registers[leaf * 4 + 3]);
    return processorBrandFromCpuid(highest, registers);
}

juce::String languageFromLocale(const char* lcAll, const char* lang)
{
    // LC_ALL wins over LANG, as for every locale category.
    const char* locale = (lcAll != nullptr && *lcAll != '\0') ? lcAll : lang;
    if (locale == nullptr)
        return "en";
    const std::string_view name(locale, ::strnlen(locale, 255));
    // Cuts off territory, encoding and modifier: "de_DE.UTF-8" gives "de". Without a separator the
    // whole name is kept.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    // "C" and "POSIX" name no language; anything but letters could reach the request's header.
    const bool letters = std::all_of(language.begin(), language.end(),
                                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    // An empty language passes the letter test, so the length has to reject it, as it does "C";
    // "POSIX" would pass both and is named. LC_ALL "C" with LANG "de_DE" therefore gives "en".
    if (!letters || language.size() < 2 || language.size() > 8 || language == "POSIX")
        return "en";
    return juce::String(std::string(language)).toLowerCase();
}

juce::String userLanguage() { return languageFromLocale(std::getenv("LC_ALL"), std::getenv("LANG")); }

juce::String composeUserAgent(const juce::String& applicationId, const juce::String& system,
                              const juce::String& processor, const juce::String& language)
{
    return applicationId + "/" + "1.0.0" + " (" + system + "; " + processor + "; " + language + ")";
}

} // namespace norvik::update
