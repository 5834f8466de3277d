// The registrations as the program links them: every version present before
// main, the selection examples, and the version class behind each entry.

#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "TableLookup.h"
#include "versions/ApiVersions.h"

namespace norvik::kalvostar
{
namespace
{

using testing::NVH;
using testing::NVTX;

// Keeps the registry's own order and does not sort, so the comparisons below check the order as
// well as the contents.
std::vector<ApiVersion> versionsOf(int type)
{
    std::vector<ApiVersion> versions;
    for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        versions.push_back(entry.version);
    return versions;
}

// Nothing in this test registers a version. The entries must already be there from static
// initialisation, which needs the version classes' object files to be linked in.
TEST(Registrations, AllVersionsAreRegisteredAscendingBeforeMain)
{
    // Written in ascending order, with the parts compared as numbers: 0.9.10 comes after 0.9.7. A
    // newly registered version has to be added here.
    const std::vector<ApiVersion> nvh = {{0, 9, 4},  {0, 9, 6}, {0, 9, 7}, {0, 9, 10}, {0, 9, 13},
                                         {0, 9, 14}, {1, 0, 4}, {1, 0, 6}, {1, 0, 12}, {1, 0, 14},
                                         {1, 1, 1},  {1, 1, 2}, {1, 1, 5}, {1, 1, 6},  {1, 1, 11}};
    const std::vector<ApiVersion> nvtx = {{0, 9, 5},  {0, 9, 7},  {0, 9, 10}, {1, 0, 4}, {1, 0, 6},
                                          {1, 0, 12}, {1, 0, 14}, {1, 1, 2},  {1, 1, 11}};
    // Vector equality fails on a missing, an extra, a repeated or a misplaced version.
    EXPECT_EQ(versionsOf(NVH), nvh);
    EXPECT_EQ(versionsOf(NVTX), nvtx);
    // Types 1 and 3 have no registrations, and asking for them must give an empty list.
    EXPECT_TRUE(versionsOf(1).empty());
    EXPECT_TRUE(versionsOf(3).empty());
    for (const int type : {NVH, NVTX})
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
            EXPECT_EQ(entry.deviceType, type);
}

// The rows follow one rule: take the highest registered patch of the same major and minor version
// that is not above the unit's, else the newest version of the type. NVH 1.1.8 gets 1.1.6. NVH
// 0.9.3 lies below each registered 0.9 patch and gets 1.1.11, as does 1.2.0, whose minor version
// has no entry.
struct Selection
{
    int type;
    ApiVersion unit;
    ApiVersion chosen;
};

// clang-format off
const Selection selections[] = {
    {NVH,  {1, 0, 13}, {1, 0, 12}},
    {NVH,  {1, 1, 11}, {1, 1, 11}},
    {NVH,  {1, 1, 12}, {1, 1, 11}},
    {NVH,  {1, 1, 8},  {1, 1, 6}},
    {NVH,  {0, 9, 3},  {1, 1, 11}},
    {NVH,  {2, 0, 0},  {1, 1, 11}},
    {NVH,  {0, 9, 5},  {0, 9, 4}},
    {NVH,  {1, 1, 0},  {1, 1, 11}},
    {NVH,  {1, 2, 0},  {1, 1, 11}},
    {NVH,  {0, 8, 0},  {1, 1, 11}},
    {NVH,  {1, 1, 1},  {1, 1, 1}},
    {NVH,  {1, 0, 5},  {1, 0, 4}},
    {NVTX, {1, 1, 5},  {1, 1, 2}},
    {NVTX, {0, 9, 9},  {0, 9, 7}},
    {NVTX, {0, 9, 4},  {1, 1, 11}},
    {NVTX, {1, 0, 14}, {1, 0, 14}},
};
// clang-format on

TEST(Registrations, FindCompatiblePicksTheVersionTheUnitCanSpeak)
{
    // Walks the table above, where exact matches stand beside lower patches and fallbacks.
    for (const auto& s : selections)
    {
        SCOPED_TRACE(std::to_string(s.type) + " unit " + s.unit.toString());
        const auto entry = ApiVersionRegistry::getInstance().findCompatible(s.type, s.unit);
        // Must stop the test here, because the next lines dereference the optional.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->version, s.chosen);
        // Both types have versions in common, such as 1.0.14, so the version alone would not show
        // that the right type's entry was found.
        EXPECT_EQ(entry->deviceType, s.type);
    }
    // 1.0.13 gets the 1.0.12 record with its whole table and map.
    const auto entry = ApiVersionRegistry::getInstance().findCompatible(NVH, {1, 0, 13});
    // The sizes show that the entry comes with its messages and parameter ids, not just with a
    // matching version number.
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->messages.size(), 52u);
    EXPECT_EQ(entry->paramIds.size(), 46u);

    // The fallback to the newest version works within a type. Type 1 has no entries, so there is
    // nothing to fall back to.
    EXPECT_FALSE(ApiVersionRegistry::getInstance().findCompatible(1, {1, 1, 11}).has_value());
}

struct ClassCase
{
    int type;
    ApiVersion version;
    // A std::type_info cannot be copied, so the table holds the copyable index made from it.
    std::type_index verImpl;
};

TEST(Registrations, EachEntryMakesAFreshObjectOfItsOwnVersionClass)
{
    // Before "::" the compiler looks only for namespaces, types and templates, so NVH::APIv0 finds
    // the namespace although NVH alone is the integer constant.
    const ClassCase cases[] = {
        {NVH, {0, 9, 4}, typeid(NVH::APIv0::Minor9::Patch4::VerImpl)},
        {NVH, {0, 9, 6}, typeid(NVH::APIv0::Minor9::Patch6::VerImpl)},
        {NVH, {0, 9, 7}, typeid(NVH::APIv0::Minor9::Patch7::VerImpl)},
        {NVH, {0, 9, 10}, typeid(NVH::APIv0::Minor9::Patch10::VerImpl)},
        {NVH, {0, 9, 13}, typeid(NVH::APIv0::Minor9::Patch13::VerImpl)},
        {NVH, {0, 9, 14}, typeid(NVH::APIv0::Minor9::Patch14::VerImpl)},
        {NVH, {1, 0, 4}, typeid(NVH::APIv1::Minor0::Patch4::VerImpl)},
        {NVH, {1, 0, 6}, typeid(NVH::APIv1::Minor0::Patch6::VerImpl)},
        {NVH, {1, 0, 12}, typeid(NVH::APIv1::Minor0::Patch12::VerImpl)},
        {NVH, {1, 0, 14}, typeid(NVH::APIv1::Minor0::Patch14::VerImpl)},
        {NVH, {1, 1, 1}, typeid(NVH::APIv1::Minor1::Patch1::VerImpl)},
        {NVH, {1, 1, 2}, typeid(NVH::APIv1::Minor1::Patch2::VerImpl)},
        {NVH, {1, 1, 5}, typeid(NVH::APIv1::Minor1::Patch5::VerImpl)},
        {NVH, {1, 1, 6}, typeid(NVH::APIv1::Minor1::Patch6::VerImpl)},
        {NVH, {1, 1, 11}, typeid(NVH::APIv1::Minor1::Patch11::VerImpl)},
        {NVTX, {0, 9, 5}, typeid(NVTX::APIv0::Minor9::Patch5::VerImpl)},
        {NVTX, {0, 9, 7}, typeid(NVTX::APIv0::Minor9::Patch7::VerImpl)},
        {NVTX, {0, 9, 10}, typeid(NVTX::APIv0::Minor9::Patch10::VerImpl)},
        {NVTX, {1, 0, 4}, typeid(NVTX::APIv1::Minor0::Patch4::VerImpl)},
        {NVTX, {1, 0, 6}, typeid(NVTX::APIv1::Minor0::Patch6::VerImpl)},
        {NVTX, {1, 0, 12}, typeid(NVTX::APIv1::Minor0::Patch12::VerImpl)},
        {NVTX, {1, 0, 14}, typeid(NVTX::APIv1::Minor0::Patch14::VerImpl)},
        {NVTX, {1, 1, 2}, typeid(NVTX::APIv1::Minor1::Patch2::VerImpl)},
        {NVTX, {1, 1, 11}, typeid(NVTX::APIv1::Minor1::Patch11::VerImpl)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.version.toString());
        // Looks for the exact version. findCompatible() could hand back a neighbour and hide a
        // missing registration.
        const auto entry = testing::registeredEntry(c.type, c.version);
        // An empty factory would throw when called, so the test ends here instead.
        ASSERT_TRUE(entry.factory);
        const auto first = entry.factory();
        const auto second = entry.factory();
        ASSERT_NE(first, nullptr);
        // Both objects are still held, so equal pointers could only mean that the factory returned
        // the same object twice.
        EXPECT_NE(first, second);
        // Through a reference to a polymorphic object, typeid gives the class of the object made,
        // not the declared type of the pointer.
        const auto& made = *first;
        EXPECT_EQ(std::type_index(typeid(made)), c.verImpl);
    }
}

TEST(Registrations, EverySelectedEntryBuildsASessionOfItsDeviceType)
{
    for (const int type : {NVH, NVTX})
    {
        for (const auto& entry : ApiVersionRegistry::getInstance().entriesFor(type))
        {
            SCOPED_TRACE(std::to_string(type) + " " + entry.version.toString());
            // The second argument is the flag for USB being present. It is off here, as in the
            // default of the test fixture Unit.
            auto session = SessionApiFactoryRegistry::getInstance().create(entry, false);
            ASSERT_NE(session, nullptr);
            // Checks both directions: a transmitter session must be a SessionAPITX and a headphone
            // session must not be.
            EXPECT_EQ(dynamic_cast<SessionAPITX*>(session.get()) != nullptr, type == NVTX);
            // A message that each registered version's table has to contain, which shows that the
            // session took over the entry's messages.
            EXPECT_TRUE(session->hasMessage("factory_reset"));
            EXPECT_EQ(session->getParamIds(), entry.paramIds);
        }
    }
}

} // namespace
} // namespace norvik::kalvostar
