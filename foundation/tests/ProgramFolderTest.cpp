/*
 * Checks the library path worked out from the running program's own file, first as text and then
 * by loading a real library through it.
 */
#include "norvik/ProgramFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

TEST(ProgramFolder, LibrariesAreLookedUpInTheLibFolderBesideTheProgramsFolder)
{
    const auto program = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path found = norvik::programLibraryPath("libexample.so");
    EXPECT_TRUE(found.is_absolute()) << found;
    // For a program /x/bin/test this is /x/lib/libexample.so; the file need not exist, as only the
    // path is compared.
    EXPECT_EQ(found, program.parent_path().parent_path() / "lib" / "libexample.so");
}

TEST(ProgramFolder, ALibraryOfTheTreeLoadsByThatPath)
{
    // The tree's programs sit in bin/, its loadable libraries in lib/, as installed.
    const auto path = norvik::programLibraryPath(NORVIK_LOADABLE_LIBRARY);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    dlclose(library);
}
