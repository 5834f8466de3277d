// Seeds a unit's message store from the message table of its firmware API
// version, plus the identity values every unit answers.

#include "sim/SimulatedUnit.h"

#include "versions/MessageRows.h"

#include <string>

namespace norvik::sim
{

namespace
{

template <size_t N>
void seedRows(std::map<std::string, std::string>& store, const kalvostar::tables::Row (&rows)[N],
              kalvostar::ApiVersion version)
{
    for (const auto& row : rows)
        if (kalvostar::tables::holds(row, version))
        {
            const auto d = kalvostar::tables::descriptorOf(row, version);
            store[std::string(d.name)] = std::string(d.size, '\0');
        }
}

// FNV-1a of the serial number, spread over the address's last five bytes.
std::string bleAddressFor(const std::string& serial)
{
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : serial)
        hash = (hash ^ c) * 1099511628211ull;
    std::string address = "0E";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int i = 4; i >= 0; --i)
    {
        const auto byte = static_cast<unsigned>((hash >> (8 * i)) & 0xFF);
        address += ':';
        address += hex[byte >> 4];
        address += hex[byte & 0xF];
    }
    return address;
}

constexpr const char* defaultProfileText =
    "[[100.00,0.00,1.00,8,1],[500.00,0.00,1.00,5,1],[1000.00,0.00,1.00,5,1],[4000.00,0.00,1.00,5,1],"
    "[10000.00,0.00,1.00,9,1]]";

// The text followed by zero bytes up to the message's size.
std::string padded(const std::string& text, std::size_t size)
{
    std::string bytes = text.substr(0, size);
    bytes.resize(size, '\0');
    return bytes;
}

} // namespace

void SimulatedUnit::seedMessageStore()
{
    const kalvostar::ApiVersion version{cfg.firmwareApi.major, cfg.firmwareApi.minor, cfg.firmwareApi.patch};
    const bool headphones = cfg.kind == DeviceKind::Headphones;
    if (headphones)
        seedRows(store, kalvostar::tables::nvhRows, version);
    else
        seedRows(store, kalvostar::tables::nvtxRows, version);

    store["version"] = versionText();
    store["serial_no"] = cfg.serialNumber;
    store["mac_ble_adv"] = cfg.bleAddress.empty() ? bleAddressFor(cfg.serialNumber) : cfg.bleAddress;
    store["regulatory_region"] = std::to_string(cfg.regulatoryRegion);
    if (store.count("/gap/comm_state") != 0)
        store["/gap/comm_state"] = std::string("10", 2); // ready
    // The loudness guard answers with a text; the host's readiness probe reads it.
    if (store.count("/gap/lg") != 0)
        store["/gap/lg"] = std::string("0", 1);
    if (store.count("gap_dsp_settings") != 0)
        store["gap_dsp_settings"] = "{}";
    // A fresh unit's custom profiles hold the default profile, as text.
    for (const char* name : {"/gap/EQ0", "/gap/EQ1", "/gap/EQ2"})
        if (const auto found = store.find(name); found != store.end())
            found->second = padded(defaultProfileText, found->second.size());
}

std::string SimulatedUnit::versionText() const
{
    std::lock_guard lock(mutex);
    // Model, API major, minor and patch, firmware version ("v" and exactly
    // two numbers, else the host does not read it), target API version.
    const auto& v = cfg.firmwareApi;
    const kalvostar::ApiVersion version{v.major, v.minor, v.patch};
    const auto release = cfg.firmwareRelease.value_or(FirmwareRelease{v.major, v.minor});
    return std::string("[\"") + (cfg.kind == DeviceKind::Headphones ? "NVH" : "NVTX") + "\",\"" +
           std::to_string(v.major) + "\",\"" + std::to_string(v.minor) + "\",\"" + std::to_string(v.patch) + "\",\"v" +
           std::to_string(release.major) + "." + std::to_string(release.minor) + "\",\"" + version.toString() + "\"]";
}

} // namespace norvik::sim
