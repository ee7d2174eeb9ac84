// A temporary file that holds one uploaded file while its request lives. It
// lies in the spool folder (the program's work folder), readable by this
// user only, held against the folder's sweep while it lives
// (util/held_names.h), and is removed with the SpoolFile, so a refused,
// failed or cut upload leaves nothing behind; save_as gives the content a
// name of its own in that folder (a second name for the same file where the
// system allows, else a copy). Where the system removes the file with its
// handle (platform/spool_file.h: on Windows, also when the program is
// killed), the handle stays open until the content is saved or released.
//
// Elsewhere the file is open only while its part is written: finish() closes
// it, so that a request of many parts never holds more than one open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/spool_file.h"
#include "util/held_names.h"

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
  // Ends the writing; the content stays.
  void finish();

  // The length of the content in bytes.
  std::uint64_t measure() const;

  // The whole content read into memory. Throws std::system_error.
  std::string read_all() const;

  // Writes the content under `target` (which must not exist), in the spool
  // folder; may be called again for another target. Throws
  // std::system_error or std::filesystem::filesystem_error on failure.
  void save_as(const std::filesystem::path& target);

 private:
  void make_file();
  void release() noexcept;

  std::filesystem::path folder_;
  std::filesystem::path path_;  // empty until the first bytes arrive
  std::optional<HeldName> hold_;
  SpoolHandle file_ = kNoSpoolHandle;  // open while writing, or while it keeps the file
  bool owned_ = true;                  // whether path_ is the spool's own name, removed with it
  bool finished_ = false;
};

}  // namespace velmora::http
