/*
 * Tests how a driver library is found by its class id and loaded. Entries pair a class id with a
 * path and come from a text file or an environment variable; DriverRegistry::inprocServerPath
 * looks up one id, and DriverApi::load goes through a list of ids and gives back an empty result
 * when none leads to a usable library. The environment variables that tests set belong to the
 * whole process, so the fixture clears the registry before and after each test.
 */
#include "SimulatedDriverEnvironment.h"
#include "nvk/DriverApi.h"
#include "nvk/DriverRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using norvik::sim::SimulatedDriverEnvironment;

namespace
{

const std::wstring classA = L"{AAAAAAAA-0000-4000-8000-000000000001}";
const std::wstring classB = L"{BBBBBBBB-0000-4000-8000-000000000002}";

class DriverLoader : public ::testing::Test
{
protected:
    void SetUp() override { SimulatedDriverEnvironment::clearRegistry(); }
    void TearDown() override { SimulatedDriverEnvironment::clearRegistry(); }
};

} // namespace

TEST_F(DriverLoader, RegistryReadsOverrideThenFile)
{
    // The process id in the name keeps parallel runs of this program out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("norvik-registry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "DriverRegistry.txt";
    {
        // The inner scope destroys the stream, so the text is flushed to disk before the first
        // lookup reads it.
        std::ofstream out(file);
        // One entry has spaces around the equals sign and one has none, so the first lookup also
        // shows that they are trimmed. The second path is 260 characters, one over the limit.
        out << "# driver class ids\n"
            << "{aaaaaaaa-0000-4000-8000-000000000001} = /from/file.so\n"
            << "{BBBBBBBB-0000-4000-8000-000000000002}=" << std::string(260, 'x') << "\n";
    }
    ::setenv("NORVIK_DRIVER_REGISTRY_FILE", file.c_str(), 1);

    EXPECT_EQ(NVK::DriverRegistry::inprocServerPath(classA), "/from/file.so"); // class ids ignore case
    EXPECT_FALSE(NVK::DriverRegistry::inprocServerPath(classB));               // longer than 259
    EXPECT_FALSE(NVK::DriverRegistry::inprocServerPath(L"{unknown}"));

    ::setenv("NORVIK_DRIVER_REGISTRY", "{other}=/x.so;{AAAAAAAA-0000-4000-8000-000000000001}=/from/env.so", 1);
    // The file entry for classA is still in place, so this answer shows that the variable goes
    // before the file.
    EXPECT_EQ(NVK::DriverRegistry::inprocServerPath(classA), "/from/env.so");
    std::filesystem::remove_all(dir);
}

TEST_F(DriverLoader, LoadsTheRegisteredDriver)
{
    SimulatedDriverEnvironment::registerLibrary(classA, SimulatedDriverEnvironment::driverPath());
    const auto api = NVK::DriverApi::load({classA});
    ASSERT_TRUE(api);
    EXPECT_EQ(api->path(), SimulatedDriverEnvironment::driverPath());
    EXPECT_NE(api->calls().EndDfuProc, nullptr);
    EXPECT_EQ(api->statusText(0), "TSTATUS_SUCCESS");
}

TEST_F(DriverLoader, RejectsClassIdsThatDoNotPass)
{
    // A working driver reachable from the working folder by a relative path.
    const auto previous = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("norvik-cwd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "drivers");
    // Without this copy the relative path would fail just for a missing file and the case would
    // prove nothing about relative paths.
    std::filesystem::copy_file(SimulatedDriverEnvironment::driverPath(), dir / "drivers" / "driver.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(dir);

    struct Case
    {
        const char* what;
        std::string registered; // empty: nothing registered
    };
    const std::vector<Case> cases{
        {"nothing registered", ""},
        {"missing file", "/nonexistent/driver.so"},
        {"missing entry point", SimulatedDriverEnvironment::driverWithoutEntryPointPath()},
        {"API 5.6 only", SimulatedDriverEnvironment::driverWithOldApiPath()},
        {"relative path", "drivers/driver.so"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SimulatedDriverEnvironment::clearRegistry();
        if (!c.registered.empty())
            SimulatedDriverEnvironment::registerLibrary(classA, c.registered);
        EXPECT_FALSE(NVK::DriverApi::load({classA}));
    }
    // The working folder is process-wide: put it back before the folder is deleted and before
    // other tests run.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

TEST_F(DriverLoader, FirstClassIdThatPassesWins)
{
    const std::string entries =
        std::string(classA.begin(), classA.end()) + "=" + SimulatedDriverEnvironment::driverWithOldApiPath() + ";" +
        std::string(classB.begin(), classB.end()) + "=" + SimulatedDriverEnvironment::driverPath();
    ::setenv("NORVIK_DRIVER_REGISTRY", entries.c_str(), 1);
    // The first id has no entry and the second leads to a library that is refused, so load has to
    // go on past both kinds of failure to reach classB.
    const auto api = NVK::DriverApi::load({L"{not-registered}", classA, classB});
    ASSERT_TRUE(api);
    EXPECT_EQ(api->path(), SimulatedDriverEnvironment::driverPath());
}
