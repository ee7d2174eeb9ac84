// Where the running program's own file lies.
#pragma once

#include <filesystem>

namespace velmora {

// The absolute path of the running executable, with links resolved; an empty
// path when the system cannot tell.
std::filesystem::path executable_path();

}  // namespace velmora
