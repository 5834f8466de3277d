#include "norvik/ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace norvik
{
std::string programLibraryPath(const std::string& fileName)
{
    // The program's own file, links resolved: a link to the program elsewhere
    // still finds the libraries installed beside the program itself.
    std::error_code failed;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return fileName;
    return (program.parent_path() / ".." / "lib" / fileName).lexically_normal().string();
}
} // namespace norvik
