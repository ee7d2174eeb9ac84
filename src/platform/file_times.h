// File times, which the standard library cannot set in full.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace velmora {

// Gives `target` the last access and last modification times of `source`.
// A file_failure at `source` when its times cannot be read, at `target` when
// they cannot be set.
Status copy_file_times(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace velmora
