// The registrations of the 24 API versions. They run during static
// initialisation, before the application object exists, in this order: the
// headphones' versions ascending, then the transmitter's. This file alone is
// linked whole-archive so the linker never drops the registration objects.

#include "protocol/ApiRegistries.h"
#include "versions/ApiVersions.h"
#include "versions/ParamIdRows.h"

// Expand it at file scope, since it opens its namespaces from the top. The numbers are pasted into
// names, so 1, 0, 14 becomes APIv1::Minor0::Patch14. version, table and VerImpl are not arguments:
// lookup from inside that namespace must find them. paramIds has to stay above registrar, whose
// constructor reads it, because objects in one source file initialise from top to bottom. The
// entry carries only the address of makeVerImpl, so registering creates no VerImpl; each later
// call makes a new one.
#define NORVIK_REGISTER_API_VERSION(Model, IdRows, Type, Ma, Mi, Pa)                                                   \
    namespace norvik::kalvostar::Model::APIv##Ma::Minor##Mi::Patch##Pa                                                 \
    {                                                                                                                  \
        const std::map<int, std::string_view> paramIds = tables::buildParamIds(tables::IdRows, version);               \
        std::shared_ptr<VerImpl> makeVerImpl() { return std::make_shared<VerImpl>(); }                                 \
        namespace                                                                                                      \
        {                                                                                                              \
        struct ApiVersionRegistrar                                                                                     \
        {                                                                                                              \
            ApiVersionRegistrar()                                                                                      \
            {                                                                                                          \
                ApiVersionEntry entry{version, Type, table, paramIds, &makeVerImpl};                                   \
                ApiVersionRegistry::getInstance().registerApi(entry);                                                  \
            }                                                                                                          \
        } registrar;                                                                                                   \
        }                                                                                                              \
    }

// Ties the headphones' id rows and device type together, so a version cannot be registered with
// the transmitter's table.
#define NORVIK_REGISTER_NVH_VERSION(Ma, Mi, Pa)                                                                        \
    NORVIK_REGISTER_API_VERSION(NVH, nvhParamIdRows, nvhDeviceType, Ma, Mi, Pa)
// Its own NVTX namespace lets a transmitter version have the same number as a headphones' version
// without a name clash.
#define NORVIK_REGISTER_NVTX_VERSION(Ma, Mi, Pa)                                                                       \
    NORVIK_REGISTER_API_VERSION(NVTX, nvtxParamIdRows, nvtxDeviceType, Ma, Mi, Pa)

// The list applies one of the two macros to each version, and its order becomes the order of the
// registerApi calls.
NORVIK_API_VERSIONS(NORVIK_REGISTER_NVH_VERSION, NORVIK_REGISTER_NVTX_VERSION)
