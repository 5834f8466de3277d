// Seeds a unit's message store from the message table of its firmware API
// version, plus the identity values every unit answers.

#include "sim/SimulatedUnit.h"

#include "versions/MessageRows.h"

#include <string>

namespace norvik::sim {

namespace {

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

std::string numbers(const FirmwareApi& v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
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

    const auto& v = cfg.firmwareApi;
    store["version"] = std::string("[\"") + (headphones ? "NVH" : "NVTX") + "\",\"" + std::to_string(v.major)
                     + "\",\"" + std::to_string(v.minor) + "\",\"" + std::to_string(v.patch) + "\",\"v" + numbers(v)
                     + "\",\"" + numbers(v) + "\"]";
    store["serial_no"] = cfg.serialNumber;
    store["mac_ble_adv"] = cfg.bleAddress;
    store["regulatory_region"] = std::to_string(cfg.regulatoryRegion);
    if (store.count("/gap/comm_state") != 0)
        store["/gap/comm_state"] = std::string("10", 2); // ready
    if (store.count("gap_dsp_settings") != 0)
        store["gap_dsp_settings"] = "{}";
}

} // namespace norvik::sim
