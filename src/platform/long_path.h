// Paths as the system's file calls need them.
#pragma once

#include <filesystem>

namespace velmora {

// The form of `path` to hand to the system's file calls. On Windows a path
// too long for the classic limit (248 characters for a folder, 260 for a file)
// comes back in its extended-length form (\\?\C:\... or \\?\UNC\server\...),
// made absolute and normalised as Windows would, so that the call works
// whether or not the machine has long paths enabled; a shorter path, and any
// path elsewhere, comes back unchanged. Messages show the path itself.
std::filesystem::path long_path_safe(const std::filesystem::path& path);

}  // namespace velmora
