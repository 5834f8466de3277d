/*
 * Finds the library path for a driver class id in a list of "id=path" entries. inprocServerPath
 * narrows the id to ASCII, searches the environment variable and, without a match there, the
 * registry file; both go through findIn with a different separator. The sources are read anew on
 * each call, so a change takes effect at the next lookup.
 */
#include "nvk/DriverRegistry.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace NVK
{

namespace
{

// Characters outside 1 to 127 become '?', so the result has one char for each wide character.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back((c > 0 && c < 128) ? static_cast<char>(c) : '?');
    return out;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool sameClassId(const std::string& a, const std::string& b)
{
    return juce::String(a).equalsIgnoreCase(juce::String(b));
}

// Splits at the first '=', so the path itself may contain one: "{a}=/opt/x=1.so" gives
// "/opt/x=1.so".
std::optional<std::string> lookUpEntry(const std::string& entry, const std::string& classId)
{
    const auto eq = entry.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    if (!sameClassId(trim(entry.substr(0, eq)), classId))
        return std::nullopt;
    return trim(entry.substr(eq + 1));
}

std::optional<std::string> findIn(std::istream& in, char separator, const std::string& classId)
{
    std::string entry;
    while (std::getline(in, entry, separator))
    {
        entry = trim(entry);
        if (entry.empty() || entry.front() == '#')
            continue;
        // The first matching id ends the search even if its path is empty. Such an entry in the
        // environment variable also keeps the file from being read, and the lookup then gives no
        // path.
        if (auto path = lookUpEntry(entry, classId))
            return path;
    }
    return std::nullopt;
}

} // namespace

std::string DriverRegistry::defaultRegistryFile()
{
    // A variable that is set but empty counts as unset.
    if (const char* file = std::getenv("NORVIK_DRIVER_REGISTRY_FILE"); file != nullptr && *file != '\0')
        return file;
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("NORVIK")
        .getChildFile("DriverRegistry.txt")
        .getFullPathName()
        .toStdString();
}

std::optional<std::string> DriverRegistry::inprocServerPath(const std::wstring& wideClassId)
{
    const auto classId = narrow(wideClassId);
    std::optional<std::string> path;

    if (const char* inline_ = std::getenv("NORVIK_DRIVER_REGISTRY"); inline_ != nullptr)
    {
        std::istringstream in(inline_);
        path = findIn(in, ';', classId);
    }
    if (!path)
    {
        std::ifstream in(defaultRegistryFile());
        if (in)
            path = findIn(in, '\n', classId);
    }
    // The limit is inclusive: 259 bytes pass, 260 do not.
    if (!path || path->empty() || path->size() > maxPathLength)
        return std::nullopt;
    return path;
}

} // namespace NVK
