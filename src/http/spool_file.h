// A temporary file that holds one uploaded file while its request lives. It
// lies outside the work folder, readable by this user only, and is removed
// with the SpoolFile, so a refused upload leaves nothing behind; save_as
// gives the content a name in the work folder (a second name for the same
// file where the system allows, else a copy).
//
// The file is open only while its part is written: finish() closes it, so
// that a request of many parts never holds more than one open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora::http {

class SpoolFile {
 public:
  // No folder: the content stays empty and nothing is ever written.
  SpoolFile() = default;
  // A file in `folder`, made when the first bytes arrive.
  explicit SpoolFile(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~SpoolFile();  // closes and removes the file
  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&& other) noexcept;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Appends bytes. Throws std::system_error when the file cannot be made or
  // written, std::logic_error after finish().
  void append(const char* data, std::size_t size);
  // Ends the writing and closes the file; the content stays.
  void finish();

  // The length of the content in bytes.
  std::uint64_t measure() const;

  // The whole content read into memory. Throws std::system_error.
  std::string read_all() const;

  // Writes the content under `target` (which must not exist). Throws
  // std::filesystem::filesystem_error on failure.
  void save_as(const std::filesystem::path& target) const;

 private:
  void release() noexcept;

  std::filesystem::path folder_;
  std::filesystem::path path_;  // empty until the first bytes arrive
  int fd_ = -1;                 // open while writing
  bool finished_ = false;
};

}  // namespace velmora::http
