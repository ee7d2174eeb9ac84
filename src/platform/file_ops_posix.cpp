#include <stdio.h>
#include <unistd.h>

#include "platform/error_text.h"
#include "platform/file_ops.h"

namespace velmora {

// Never called: long_path_safe changes no path here.
Status create_extended_length_folders(const std::filesystem::path& path) {
  return file_failure(std::make_error_code(std::errc::not_supported), path);
}

Status remove_file_once(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return file_failure(last_system_error(), path);
}

Status replace_file_once(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return file_failure(last_system_error(), to);
}

// Open files can be removed and replaced here.
bool held_by_another_program(const std::error_code&) { return false; }

}  // namespace velmora
