// Writing a file whole or not at all: the content goes into a temporary file
// beside the target, which then takes the target's name in one step, so that
// no reader meets a half-written file and a failure leaves the old one as it
// was.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "util/result.h"

namespace velmora {

// Removes the file `path` when it goes out of scope, unless keep() was
// called: the temporary of a write, on every way out of a failure.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file has its final name now, or is wanted: it stays.
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Makes `target` through the temporary file `temporary` (target + ".part"
// when empty): `write` makes the temporary, which then replaces `target`
// (replace_file, which waits for a file that another program holds). Returns
// the failure that `write` returns, and then leaves `target` alone, or a failed
// rename as file_failure at `target`; what `write` throws passes on. On every
// failure the temporary is removed.
Status atomic_write(const std::filesystem::path& target,
                    const std::function<Status(const std::filesystem::path&)>& write,
                    std::filesystem::path temporary = {});

// Writes `bytes` into the file `path`, replacing what it held, and closes
// it, which flushes them. A file_failure at `path`: permission_denied when
// the file cannot be opened, io_error when the bytes could not all be written.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora
