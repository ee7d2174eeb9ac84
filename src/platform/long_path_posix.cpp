#include "platform/long_path.h"

namespace velmora {

// POSIX systems have no short limit on a path's length.
std::filesystem::path long_path_safe(const std::filesystem::path& path) { return path; }

}  // namespace velmora
