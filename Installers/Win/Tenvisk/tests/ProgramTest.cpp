#include "Tenvisk/SysfsMediaDevices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{

struct ProgramRun
{
    int exitCode = -1;
    std::string output;
};

ProgramRun runProgram(const std::string& arguments)
{
    ProgramRun result;
    const std::string command = std::string("'") + TENVISK_PROGRAM + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// The program searches this machine's /sys with the built-in vendor id; it
// must say exactly what the search says, print nothing and ignore arguments.
TEST(TenviskProgram, ExitCodeIsTheSearchResultAndNothingIsPrinted)
{
    const int expected = tenvisk::findPluggedProduct("/sys", tenvisk::kVendorId);
    for (const std::string arguments : {"", "--help extra"})
    {
        const ProgramRun r = runProgram(arguments);
        EXPECT_EQ(r.exitCode, expected) << arguments;
        EXPECT_EQ(r.output, "") << arguments;
    }
}

} // namespace
