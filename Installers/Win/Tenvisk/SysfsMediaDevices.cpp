/*
 * Turns a sysfs tree into a list of USB audio devices with Windows-style hardware ids. The
 * interface subfolders of each device folder are scanned first; only a device with an audio
 * interface has its id files read and its id strings built. Attribute files pass through one
 * reader that trims them and one parser that rejects malformed or oversized numbers, so a bad file
 * shows up as a missing value. The list, sorted by folder name, then feeds the product search.
 */
#include "Tenvisk/SysfsMediaDevices.h"

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <utility>

namespace tenvisk
{
namespace fs = std::filesystem;

namespace
{

constexpr unsigned kAudioClass = 0x01;

std::optional<std::string> readAttribute(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    // The trailing newline has to go, because readNumber accepts a text only when the parser
    // consumes all of it.
    const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.back()))
        text.pop_back();
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
    return text;
}

// Attributes are hexadecimal ("0d8c", "01") or decimal ("2") text.
std::optional<unsigned> readNumber(const fs::path& file, int base, unsigned maxValue)
{
    const auto text = readAttribute(file);
    if (!text || text->empty())
        return std::nullopt;
    unsigned value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value, base);
    // "zz0e" fails at its first character, while "0e x" stops early with ptr short of end; both
    // are refused.
    if (ec != std::errc{} || ptr != end || value > maxValue)
        return std::nullopt;
    return value;
}

struct AudioFunction
{
    unsigned firstInterface = 0;
    bool composite = false;
};

// Interfaces of device "1-2" are its subfolders "1-2:<config>.<interface>".
std::optional<AudioFunction> findAudioFunction(const fs::path& device, const std::string& name)
{
    std::optional<unsigned> first;
    unsigned interfaces = 0;
    std::error_code ec;
    for (fs::directory_iterator it(device, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string child = it->path().filename().string();
        // For "1-2" this takes "1-2:1.0" but not a child device such as "1-2.1".
        if (child.size() <= name.size() + 1 || child.compare(0, name.size() + 1, name + ":") != 0)
            continue;
        ++interfaces;
        // An unreadable class has no value and so compares unequal: the interface is counted but
        // not taken as audio.
        if (readNumber(it->path() / "bInterfaceClass", 16, 0xFF) != kAudioClass)
            continue;
        const auto number = readNumber(it->path() / "bInterfaceNumber", 16, 0xFF);
        // Directory order is unspecified, so the lowest number is kept rather than the first one
        // met.
        if (number && (!first || *number < *first))
            first = number;
    }
    if (!first)
        return std::nullopt;
    return AudioFunction{*first, interfaces > 1};
}

std::optional<std::wstring> hardwareIds(const fs::path& device, const AudioFunction& audio)
{
    const auto vendor = readNumber(device / "idVendor", 16, 0xFFFF);
    const auto product = readNumber(device / "idProduct", 16, 0xFFFF);
    const auto revision = readNumber(device / "bcdDevice", 16, 0xFFFF);
    if (!vendor || !product || !revision)
        return std::nullopt;

    wchar_t id[64]{};
    std::swprintf(id, std::size(id), L"USB\\VID_%04X&PID_%04X", *vendor, *product);
    const std::wstring base = id;
    std::wstring function;
    if (audio.composite)
    {
        std::swprintf(id, std::size(id), L"&MI_%02X", audio.firstInterface);
        function = id;
    }
    // Reuses the buffer, which is why base and function were copied into strings before.
    std::swprintf(id, std::size(id), L"&REV_%04X", *revision);

    std::wstring ids = base + id + function;
    ids += L'\0';
    ids += base + function;
    ids += L'\0';
    ids += L'\0';
    return ids;
}

} // namespace

SysfsMediaDevices::SysfsMediaDevices(fs::path sysfsRoot) : root(std::move(sysfsRoot)) {}

std::optional<std::vector<MediaDevice>> SysfsMediaDevices::presentDevices()
{
    std::error_code ec;
    fs::directory_iterator it(root / "bus" / "usb" / "devices", ec);
    if (ec)
        return std::nullopt;

    std::vector<std::pair<std::string, MediaDevice>> found;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        // The folder also lists every interface ("1-2:1.0") beside the devices.
        if (name.find(':') != std::string::npos)
            continue;
        // A device whose id files cannot be read stays in the list, with no hardware ids.
        if (const auto audio = findAudioFunction(it->path(), name))
            found.emplace_back(name, MediaDevice{hardwareIds(it->path(), *audio)});
    }
    if (ec)
        return std::nullopt;

    // Makes the result independent of directory order. Names compare as text, so "1-10" comes
    // before "1-2".
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MediaDevice> devices;
    for (auto& entry : found)
        devices.push_back(std::move(entry.second));
    return devices;
}

std::uint16_t findPluggedProduct(const fs::path& sysfsRoot, std::wstring_view vendorId)
{
    SysfsMediaDevices devices(sysfsRoot);
    return findFirstProduct(devices, vendorId);
}

} // namespace tenvisk
