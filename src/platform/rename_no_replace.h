// Renaming a file without ever replacing another: std::filesystem::rename
// replaces a file that has the new name.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace velmora {

// Gives the file `from` the name `to` when nothing has that name yet, in one
// step that no other thread or program can come between: true once renamed,
// false, with `from` left as it was, when `to` exists. Any other failure is a
// file_failure at both paths.
Result<bool> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velmora
