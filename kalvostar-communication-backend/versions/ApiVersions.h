/*
 * Turns one list of version numbers into a namespace of declarations per version. The list is a
 * macro that takes two other macros, one for headphones and one for transmitters, and calls the
 * fitting one with major, minor and patch. Both lead to the same declaring macro, which differs
 * only in model name, row list and device type. Whoever needs something else per version can
 * expand the same list with macros of their own, which keeps the set of versions the same
 * everywhere.
 */
#pragma once
// The 24 firmware API versions the program speaks: per version a namespace
// norvik::kalvostar::<model>::APIv<major>::Minor<minor>::Patch<patch> with the
// version constant, its message table, its parameter-id map, its version
// class VerImpl and the factory makeVerImpl. Registrations.cpp puts each one
// into the API registry during static initialisation.

#include <map>
#include <memory>
#include <string_view>

#include "core/ApiVersion.h"
#include "interfaces/IKalvostarDevice.h"
#include "versions/MessageRows.h"
#include "versions/VersionClass.h"

namespace norvik::kalvostar
{
// Device types as the registries key them.
inline constexpr int nvhDeviceType = IKalvostarDevice::NVH;
inline constexpr int nvtxDeviceType = IKalvostarDevice::NVTX;
} // namespace norvik::kalvostar

// The numbers are pasted into the namespace name and also used as values, so they must be plain
// decimal literals: 1, 1, 11 gives APIv1::Minor1::Patch11 and version{1, 1, 11}. A leading zero
// would change the name and make the value octal. The table is computed here at compile time from
// the rows valid for the version. By contrast, paramIds and makeVerImpl are only declared, so a
// version added to the list needs a definition of both wherever they are used.
#define NORVIK_DECLARE_API_VERSION(Model, Rows, Type, Ma, Mi, Pa)                                                      \
    namespace norvik::kalvostar::Model::APIv##Ma::Minor##Mi::Patch##Pa                                                 \
    {                                                                                                                  \
        inline constexpr ApiVersion version{Ma, Mi, Pa};                                                               \
        inline constexpr auto table = tables::buildTable<tables::Rows, Ma, Mi, Pa>();                                  \
        extern const std::map<int, std::string_view> paramIds;                                                         \
        using VerImpl = versions::VersionClass<Type, Ma, Mi, Pa>;                                                      \
        std::shared_ptr<VerImpl> makeVerImpl();                                                                        \
    }

// The supported versions, headphones then transmitter, each ascending: the
// one list that both the declarations below and the registrations expand.
#define NORVIK_API_VERSIONS(NVH_VERSION, NVTX_VERSION)                                                                 \
    NVH_VERSION(0, 9, 4)                                                                                               \
    NVH_VERSION(0, 9, 6)                                                                                               \
    NVH_VERSION(0, 9, 7)                                                                                               \
    NVH_VERSION(0, 9, 10)                                                                                              \
    NVH_VERSION(0, 9, 13)                                                                                              \
    NVH_VERSION(0, 9, 14)                                                                                              \
    NVH_VERSION(1, 0, 4)                                                                                               \
    NVH_VERSION(1, 0, 6)                                                                                               \
    NVH_VERSION(1, 0, 12)                                                                                              \
    NVH_VERSION(1, 0, 14)                                                                                              \
    NVH_VERSION(1, 1, 1)                                                                                               \
    NVH_VERSION(1, 1, 2)                                                                                               \
    NVH_VERSION(1, 1, 5)                                                                                               \
    NVH_VERSION(1, 1, 6)                                                                                               \
    NVH_VERSION(1, 1, 11)                                                                                              \
    NVTX_VERSION(0, 9, 5)                                                                                              \
    NVTX_VERSION(0, 9, 7)                                                                                              \
    NVTX_VERSION(0, 9, 10)                                                                                             \
    NVTX_VERSION(1, 0, 4)                                                                                              \
    NVTX_VERSION(1, 0, 6)                                                                                              \
    NVTX_VERSION(1, 0, 12)                                                                                             \
    NVTX_VERSION(1, 0, 14)                                                                                             \
    NVTX_VERSION(1, 1, 2)                                                                                              \
    NVTX_VERSION(1, 1, 11)

// Row list and device type must belong to the same model. The model name in the namespace keeps
// equal numbers apart: 1.0.4 exists as NVH::APIv1::Minor0::Patch4 and as
// NVTX::APIv1::Minor0::Patch4.
#define NORVIK_DECLARE_NVH_VERSION(Ma, Mi, Pa) NORVIK_DECLARE_API_VERSION(NVH, nvhRows, nvhDeviceType, Ma, Mi, Pa)
// The transmitter's list is shorter and not a subset of the other: 0.9.5 exists only here.
#define NORVIK_DECLARE_NVTX_VERSION(Ma, Mi, Pa) NORVIK_DECLARE_API_VERSION(NVTX, nvtxRows, nvtxDeviceType, Ma, Mi, Pa)

// Expands to 15 headphones and 9 transmitter namespaces. Macros are replaced where they are used,
// so the helpers must still be defined at this line and can be removed right after it.
// NORVIK_API_VERSIONS itself stays defined for other users of this header.
NORVIK_API_VERSIONS(NORVIK_DECLARE_NVH_VERSION, NORVIK_DECLARE_NVTX_VERSION)

#undef NORVIK_DECLARE_NVH_VERSION
#undef NORVIK_DECLARE_NVTX_VERSION
#undef NORVIK_DECLARE_API_VERSION
