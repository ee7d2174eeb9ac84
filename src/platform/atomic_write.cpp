/*
 * Lets the caller's function fill a temporary file, then renames that over the target; a scope
 * guard deletes the temporary on any other way out.
 */
#include "platform/atomic_write.h"

#include <fstream>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/long_path.h"

namespace velmora {

TemporaryFile::~TemporaryFile() {
  if (!kept_) (void)remove_file(path_);
}

Status atomic_write(const std::filesystem::path& target,
                    const std::function<Status(const std::filesystem::path&)>& write,
                    std::filesystem::path temporary) {
  if (temporary.empty()) {
    temporary = target;
    // Appended to the whole name, so "alvo.txt" gives "alvo.txt.part" in the same folder.
    temporary += ".part";
  }
  // Guarded before `write` runs, so that an exception from it also removes a half-made file.
  TemporaryFile file(std::move(temporary));
  if (Status written = write(file.path()); !written) return written;
  // A virus scanner or an editor may hold the old file for a moment.
  if (Status replaced = replace_file(file.path(), target); !replaced) return replaced;
  file.keep();
  return {};
}

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(long_path_safe(path), std::ios::binary | std::ios::trunc);
  if (!out) return file_failure(std::make_error_code(std::errc::permission_denied), path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only when flushed here, so the check comes after.
  out.close();
  if (!out) return file_failure(std::make_error_code(std::errc::io_error), path);
  return {};
}

}  // namespace velmora
