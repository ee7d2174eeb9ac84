// An anonymous temporary file that holds one uploaded file while the request
// is read. It lies outside the work folder and vanishes when closed, so a
// refused upload leaves nothing behind; save_as gives it a name (a link where
// the system allows, else a copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::web {

class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&& other) noexcept;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Appends bytes. Throws std::runtime_error on a write failure.
  void append(const char* data, std::size_t size);

  // The length of the content: the read position moved to the end, taken,
  // and moved back to the start.
  std::uint64_t measure();

  // The whole content read into memory.
  std::string read_all();

  // Writes the content under `target` (which must not exist). Throws
  // std::filesystem::filesystem_error on failure.
  void save_as(const std::filesystem::path& target);

  // The native handle, or -1 when nothing was written yet.
  int fd() const { return fd_; }

 private:
  void open_if_needed();
  int fd_ = -1;
};

}  // namespace velmora::web
