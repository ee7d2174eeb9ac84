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
#include "util/result.h"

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

  // Appends bytes. The failure to make or write the file
  // (platform/spool_file.h); after finish(), a kInvalid error.
  Status append(const char* data, std::size_t size);
  // Ends the writing; the content stays.
  void finish();

  // The length of the content in bytes.
  Result<std::uint64_t> measure() const;

  // The whole content read into memory.
  Result<std::string> read_all() const;

  // Writes the content under `target` (which must not exist), in the spool
  // folder; may be called again for another target. A file_failure, or a
  // failure of the spool file, when it cannot.
  Status save_as(const std::filesystem::path& target);

 private:
  Status make_file();
  void release() noexcept;

  std::filesystem::path folder_;
  std::filesystem::path path_;  // empty until the first bytes arrive
  std::optional<HeldName> hold_;
  SpoolHandle file_ = kNoSpoolHandle;  // open while writing, or while it keeps the file
  bool owned_ = true;                  // whether path_ is the spool's own name, removed with it
  bool finished_ = false;
};

}  // namespace velmora::http
