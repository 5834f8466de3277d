/*
 * Checks the two lookup tables that turn a connected unit into a session. One keeps API entries
 * per device type in version order and picks the entry for a unit's firmware version; the other
 * maps a device type to the function that builds its session object. Entries here differ in
 * version and type alone, since they share one message table and one id map, so a result can be
 * told apart by its version text.
 */
#include "TestTable.h"

#include "protocol/ApiRegistries.h"

#include <gtest/gtest.h>

using namespace norvik::kalvostar;
using namespace norvik::kalvostar::test;

namespace
{
ApiVersionEntry entry(ApiVersion version, int deviceType = 0)
{
    return {version, deviceType, testTable, testParamIds, [] { return std::make_shared<RecordingVersion>(); }};
}

std::vector<std::string> order(const ApiVersionRegistry& registry, int deviceType)
{
    std::vector<std::string> versions;
    for (const auto& e : registry.entriesFor(deviceType))
        versions.push_back(e.version.toString());
    return versions;
}
} // namespace

TEST(ApiVersionRegistry, KeepsEachTypeInAscendingOrder)
{
    ApiVersionRegistry registry;
    registry.registerApi(entry({1, 0, 6}));
    registry.registerApi(entry({0, 9, 14}));
    registry.registerApi(entry({1, 0, 4}));
    registry.registerApi(entry({2, 0, 0}, 2));
    EXPECT_EQ(order(registry, 0), (std::vector<std::string>{"0.9.14", "1.0.4", "1.0.6"}));
    EXPECT_EQ(order(registry, 2), (std::vector<std::string>{"2.0.0"}));
}

TEST(ApiVersionRegistry, FindsTheHighestPatchAtOrBelowTheUnitsElseTheNewest)
{
    ApiVersionRegistry registry;
    // Registered out of order, with the newest first, so that neither the first nor the last
    // registration can pass for a sorted lookup.
    for (const ApiVersion v : {ApiVersion{1, 1, 11}, ApiVersion{1, 1, 2}, ApiVersion{1, 1, 6}, ApiVersion{1, 1, 5}})
        registry.registerApi(entry(v));

    // The patch is matched within the same major and minor: 1.1.8 lies between 1.1.6 and 1.1.11
    // and gets 1.1.6. When no such patch exists, as for 1.1.1, 1.2.0 or 0.8.0, the newest entry is
    // the fallback, even though it may be newer than the unit.
    const std::vector<std::pair<ApiVersion, std::string>> cases = {
        {{1, 1, 8}, "1.1.6"},  {{1, 1, 11}, "1.1.11"}, {{1, 1, 1}, "1.1.11"},   {{1, 2, 0}, "1.1.11"},
        {{0, 8, 0}, "1.1.11"}, {{1, 1, 5}, "1.1.5"},   {{1, 1, 999}, "1.1.11"},
    };
    for (const auto& [unit, expected] : cases)
    {
        const auto found = registry.findCompatible(0, unit);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->version.toString(), expected) << "unit " << unit.toString();
    }
    EXPECT_FALSE(registry.findCompatible(1, {1, 1, 8}).has_value()) << "nothing registered for the type";
}

TEST(ApiVersionRegistry, FoundEntryCarriesItsTableMapAndFactory)
{
    ApiVersionRegistry registry;
    registry.registerApi(entry({1, 0, 0}));
    const auto found = registry.findCompatible(0, {1, 0, 0});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->messages.size(), std::size(testTable));
    EXPECT_EQ(found->paramIds, testParamIds);
    EXPECT_NE(found->factory(), nullptr);
}

TEST(SessionApiFactoryRegistry, MakesTheHeadphonesAndTransmitterSessions)
{
    auto& registry = SessionApiFactoryRegistry::getInstance();

    auto headphones = registry.create(IKalvostarDevice::NVH, testTable, testParamIds, true, nullptr);
    ASSERT_NE(headphones, nullptr);
    EXPECT_EQ(dynamic_cast<SessionAPITX*>(headphones.get()), nullptr);
    EXPECT_TRUE(headphones->isUsbPresent());

    auto transmitter = registry.create(IKalvostarDevice::NVTX, testTable, testParamIds, false, nullptr);
    ASSERT_NE(transmitter, nullptr);
    EXPECT_NE(dynamic_cast<SessionAPITX*>(transmitter.get()), nullptr);
    // The move hands the object to the wrapper and leaves the pointer null, so this check has to
    // come after the cast above.
    EXPECT_FALSE(SessionAPI(std::move(transmitter)).isUsbPresent());

    EXPECT_EQ(registry.create(IKalvostarDevice::NVR, testTable, testParamIds, false, nullptr), nullptr);
}

TEST(SessionApiFactoryRegistry, ReplacesRecordsAndRefusesAnEmptyFunction)
{
    // A local registry keeps the broken record out of the shared instance. A type with no record
    // gives null, while a record with an empty function throws; the second registration for type 0
    // must replace the first, or create would still throw.
    SessionApiFactoryRegistry registry;
    registry.registerFactory({0, "NVH", {}});
    EXPECT_THROW(registry.create(0, testTable, testParamIds, false, nullptr), std::bad_function_call);

    registry.registerFactory({0, "NVH", [](auto table, const auto& ids, bool usb, auto version) {
                                  return std::make_unique<SessionAPI::Impl>(table, ids, usb, version);
                              }});
    EXPECT_NE(registry.create(0, testTable, testParamIds, false, nullptr), nullptr);
}
