/*
 * Checks the pieces of the user agent text, which are system name, processor brand and language,
 * and then their joining. System type, CPUID registers and locale values are passed in, so those
 * results do not depend on the machine; processorBrand() reads the real one and is checked for its
 * form alone. Control characters must not get through, since a line break would split the header.
 */
#include "update/SystemDescription.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace norvik::update;

TEST(SystemDescription, WindowsVersionNames)
{
    using OS = juce::SystemStats::OperatingSystemType;
    const std::pair<OS, const char*> cases[] = {
        {OS::Win2000, "Windows 2000"},    {OS::WinXP, "Windows XP"},       {OS::WinVista, "Windows Vista"},
        {OS::Windows7, "Windows 7"},      {OS::Windows8_0, "Windows 8.0"}, {OS::Windows8_1, "Windows 8.1"},
        {OS::Windows10, "Windows 10"},    {OS::Windows11, "Windows 11"},   {OS::Linux, "Unknown OS"},
        {OS::MacOSX_10_15, "Unknown OS"}, {OS::UnknownOS, "Unknown OS"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(systemName(type), name) << name;
}

// Lays the text into twelve 32-bit registers in memory order, the way CPUID returns the brand in
// three leaves of four registers. Shorter texts are followed by zero bytes, and longer ones are
// cut at 48.
std::array<uint32_t, 12> brandRegisters(const char* text)
{
    std::array<uint32_t, 12> registers{};
    std::memcpy(registers.data(), text, std::min<size_t>(std::strlen(text), 48));
    return registers;
}

TEST(SystemDescription, ProcessorBrandFromCpuid)
{
    const auto registers = brandRegisters("       Intel(R) Xeon(R) CPU @ 2.20GHz  ");
    EXPECT_EQ(processorBrandFromCpuid(0x80000008u, registers), "Intel(R) Xeon(R) CPU @ 2.20GHz");
    // The brand takes the leaves 0x80000002 to 0x80000004, so this is the lowest maximum leaf that
    // still gives one.
    EXPECT_EQ(processorBrandFromCpuid(0x80000004u, registers), "Intel(R) Xeon(R) CPU @ 2.20GHz");
    // No brand leaves: empty, whatever the registers hold.
    EXPECT_EQ(processorBrandFromCpuid(0x80000003u, registers), "");
    EXPECT_EQ(processorBrandFromCpuid(0x00000001u, registers), "");
    // All 48 characters used, without a terminating zero.
    const std::string full(48, 'Z');
    EXPECT_EQ(processorBrandFromCpuid(0x80000004u, brandRegisters(full.c_str())), juce::String(full));
    // Only printable ASCII goes on to the header.
    EXPECT_EQ(processorBrandFromCpuid(0x80000004u, brandRegisters("Brand\r\nX-Evil: 1")), "BrandX-Evil: 1");
}

// Hypervisors may give the kernel another name than the processor's own brand
// string, so only the form is checked on the machine that runs the test.
TEST(SystemDescription, ProcessorBrandOfThisMachineIsOneTrimmedPrintableLine)
{
    const auto brand = processorBrand();
    ASSERT_TRUE(brand.isNotEmpty());
    EXPECT_EQ(brand, brand.trim());
    for (const auto c : brand)
        EXPECT_GE(static_cast<int>(c), 0x20);
}

TEST(SystemDescription, LanguageFromLocale)
{
    // A null pointer stands for an unset variable, an empty text for one set to nothing.
    struct Case
    {
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    // A non-empty lcAll wins over lang. The language is the part before "_", "." or "@" in lower
    // case, so "FIL" gives "fil"; C, POSIX, overlong names and names with other characters fall
    // back to "en".
    const Case cases[] = {
        {nullptr, "de_DE.UTF-8", "de"},
        {"", "fr_CA", "fr"},
        {"pt_BR.UTF-8", "de_DE.UTF-8", "pt"},
        {nullptr, "sr@latin", "sr"},
        {nullptr, "FIL", "fil"},
        {nullptr, nullptr, "en"},
        {nullptr, "", "en"},
        {nullptr, "C", "en"},
        {nullptr, "C.UTF-8", "en"},
        {nullptr, "POSIX", "en"},
        {nullptr, "de\r\nX-Evil: 1", "en"},
        {nullptr, "averyverylonglanguage_XX", "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageFromLocale(c.lcAll, c.lang), c.expected) << (c.lang ? c.lang : "(null)");
}

TEST(SystemDescription, UserAgentKeepsEmptyParts)
{
    EXPECT_EQ(composeUserAgent("com.example.app", "Windows 11", "CPU X", "de"),
              "com.example.app/1.0.0 (Windows 11; CPU X; de)");
    // An empty processor name keeps its place between the semicolons, so the language stays the
    // third field.
    EXPECT_EQ(composeUserAgent("com.example.app", "Unknown OS", "", "en"), "com.example.app/1.0.0 (Unknown OS; ; en)");
}
} // namespace
