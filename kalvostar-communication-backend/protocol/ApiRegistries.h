#pragma once

#include "core/ApiVersion.h"
#include "protocol/PackedStructView.h"
#include "protocol/SessionAPI.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace norvik::kalvostar
{

// One firmware API version of one device type.
struct ApiVersionEntry
{
    ApiVersion version;
    int deviceType = 0;
    std::span<const PackedStructView> messages;
    std::map<int, std::string_view> paramIds;
    std::function<std::shared_ptr<SessionAPI::VersionImpl>()> factory;
};

// Every API version the program knows, per device type, in ascending order.
// Filled by static registration objects before the application starts.
class ApiVersionRegistry
{
public:
    static ApiVersionRegistry& getInstance();

    ApiVersionRegistry() = default;

    void registerApi(const ApiVersionEntry& entry);

    // Same major and minor with the highest patch not above the unit's;
    // otherwise the newest registered version of the type; none without any.
    std::optional<ApiVersionEntry> findCompatible(int deviceType, const ApiVersion& deviceVersion) const;

    // The registered entries of one type, ascending.
    std::vector<ApiVersionEntry> entriesFor(int deviceType) const;

private:
    std::map<int, std::vector<ApiVersionEntry>> entries;
};

// The session factory per device type: NVH sessions for the headphones, NVTX for the transmitter.
class SessionApiFactoryRegistry
{
public:
    using Factory = std::function<std::unique_ptr<SessionAPI::Impl>(std::span<const PackedStructView>,
                                                                    const std::map<int, std::string_view>&, bool,
                                                                    std::shared_ptr<SessionAPI::VersionImpl>)>;

    struct Record
    {
        int deviceType = 0;
        std::string_view modelName;
        Factory factory;
    };

    // The process-wide registry, holding the headphones' and the transmitter's records.
    static SessionApiFactoryRegistry& getInstance();

    // An empty registry.
    SessionApiFactoryRegistry() = default;

    void registerFactory(Record record);

    // Empty without a record for the type; std::bad_function_call for a record without a function.
    std::unique_ptr<SessionAPI::Impl> create(int deviceType, std::span<const PackedStructView> messages,
                                             const std::map<int, std::string_view>& paramIds, bool usbPresent,
                                             std::shared_ptr<SessionAPI::VersionImpl> versionImpl) const;

    // The session of a selected registration, with a new object of its version class.
    std::unique_ptr<SessionAPI::Impl> create(const ApiVersionEntry& entry, bool usbPresent) const;

private:
    std::map<int, Record> records;
};

} // namespace norvik::kalvostar
