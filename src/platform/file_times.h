// File times, which the standard library cannot set in full.
#pragma once

#include <filesystem>

namespace velmora {

// Gives `target` the last access and last modification times of `source`.
// Throws std::filesystem::filesystem_error on failure.
void copy_file_times(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace velmora
