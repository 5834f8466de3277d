#pragma once

#include <string>

namespace norvik
{
// Where the running program finds the libraries it loads itself (the update
// client, the simulated driver): the lib folder beside the folder of its own
// file, <bin>/../lib, as it is installed and as the build tree lays out its
// programs. A path, never a bare name: no loader's search path is asked, so
// the program finds its own copy wherever it was installed, and a sanitizer
// that hides the caller's run path changes nothing.
std::string programLibraryPath(const std::string& fileName);
} // namespace norvik
