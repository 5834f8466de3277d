// Its own program: the driver holder is made once per process.
#include "SimulatedDriverFixture.h"

#include "nvk/DriverApiHolder.h"

using namespace nvktest;
using norvik::sim::SimulatedDriverEnvironment;

TEST(DriverHolder, FailedLoadMakesNoHolderAndALaterBackendTriesAgain)
{
    SimulatedHandler handler;
    SimulatedDriverEnvironment::registerLibrary(NVK::settings::driverClassId(),
                                                SimulatedDriverEnvironment::driverWithOldApiPath());
    expectErrorText([&] { VersionedBackend backend(handler); }, "THESYCON: Unable to load the driver API DLL");

    SimulatedDriverEnvironment::registerDriver();
    VersionedBackend backend(handler);
    EXPECT_EQ(NVK::DriverApiHolder::acquire({}).driverApi().path(), SimulatedDriverEnvironment::driverPath());

    // Loaded once: the registry is not consulted again.
    SimulatedDriverEnvironment::clearRegistry();
    VersionedBackend another(handler);
    SUCCEED();
}
