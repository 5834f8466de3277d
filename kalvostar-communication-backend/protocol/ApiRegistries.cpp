/*
 * Keeps two process-wide registries that together turn a device's type and reported version into a
 * session object. ApiVersionRegistry picks the version entry that suits the device, and
 * SessionApiFactoryRegistry passes that entry's messages, parameter ids and version implementation
 * to the factory registered for the type.
 */
#include "protocol/ApiRegistries.h"

#include <algorithm>

namespace norvik::kalvostar
{

ApiVersionRegistry& ApiVersionRegistry::getInstance()
{
    static ApiVersionRegistry instance;
    return instance;
}

void ApiVersionRegistry::registerApi(const ApiVersionEntry& entry)
{
    auto& list = entries[entry.deviceType];
    // Finds the first entry that is not lower than the new one, which keeps the list ascending;
    // findCompatible relies on this when it takes the last entry. An entry with an equal version
    // goes in front of the older one.
    const auto position =
        std::find_if(list.begin(), list.end(), [&](const ApiVersionEntry& e) { return !(e.version < entry.version); });
    list.insert(position, entry);
}

// Gives the entry with the same major and minor and the highest patch not above the device's. If
// none fits, it falls back to the last entry of that device type; only a type without entries
// gives nullopt. With 1.0.14, 1.1.6 and 1.1.11 registered, a device at 1.1.9 gets 1.1.6, while one
// at 1.1.3 gets 1.1.11.
std::optional<ApiVersionEntry> ApiVersionRegistry::findCompatible(int deviceType, const ApiVersion& deviceVersion) const
{
    const auto found = entries.find(deviceType);
    if (found == entries.end() || found->second.empty())
        return std::nullopt;

    const auto& list = found->second;
    const ApiVersionEntry* best = nullptr;
    for (const auto& entry : list)
    {
        const auto& v = entry.version;
        if (v.major != deviceVersion.major || v.minor != deviceVersion.minor || v.patch > deviceVersion.patch)
            continue;
        // Strictly greater, so of two entries with the same version the one registered later,
        // which stands first, is chosen.
        if (best == nullptr || v.patch > best->version.patch)
            best = &entry;
    }
    return best != nullptr ? *best : list.back();
}

std::vector<ApiVersionEntry> ApiVersionRegistry::entriesFor(int deviceType) const
{
    const auto found = entries.find(deviceType);
    return found != entries.end() ? found->second : std::vector<ApiVersionEntry>();
}

//==============================================================================
namespace
{
template <typename Session>
std::unique_ptr<SessionAPI::Impl> makeSession(std::span<const PackedStructView> messages,
                                              const std::map<int, std::string_view>& paramIds, bool usbPresent,
                                              std::shared_ptr<SessionAPI::VersionImpl> versionImpl)
{
    return std::make_unique<Session>(messages, paramIds, usbPresent, std::move(versionImpl));
}
} // namespace

SessionApiFactoryRegistry& SessionApiFactoryRegistry::getInstance()
{
    // Filled here rather than by static registration objects, which a static
    // library may drop at link time.
    static SessionApiFactoryRegistry instance = []
    {
        SessionApiFactoryRegistry registry;
        registry.registerFactory({IKalvostarDevice::NVH, "NVH", &makeSession<SessionAPI::Impl>});
        registry.registerFactory({IKalvostarDevice::NVTX, "NVTX", &makeSession<SessionAPITX>});
        return registry;
    }();
    return instance;
}

void SessionApiFactoryRegistry::registerFactory(Record record)
{
    // A second record for the same device type replaces the first.
    records.insert_or_assign(record.deviceType, std::move(record));
}

std::unique_ptr<SessionAPI::Impl>
SessionApiFactoryRegistry::create(int deviceType, std::span<const PackedStructView> messages,
                                  const std::map<int, std::string_view>& paramIds, bool usbPresent,
                                  std::shared_ptr<SessionAPI::VersionImpl> versionImpl) const
{
    const auto found = records.find(deviceType);
    // A type without a factory gives null, so callers must check the result; NVR, for one, is not
    // among those registered at start.
    if (found == records.end())
        return nullptr;
    return found->second.factory(messages, paramIds, usbPresent, std::move(versionImpl));
}

std::unique_ptr<SessionAPI::Impl> SessionApiFactoryRegistry::create(const ApiVersionEntry& entry, bool usbPresent) const
{
    // entry.factory() runs before the lookup, so a version implementation is made even when the
    // type turns out to have no session factory.
    return create(entry.deviceType, entry.messages, entry.paramIds, usbPresent, entry.factory());
}

} // namespace norvik::kalvostar
