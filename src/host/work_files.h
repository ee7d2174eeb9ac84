// The files of the work folder that requests in progress still use. The
// sweep passes them over, so that signing out or ending the program while a
// tool runs never takes away its uploads or its result.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/file_ops.h"

namespace velmora::host {

// A hold on one file name in UPLOAD_FOLDER. While it lives, the sweep leaves
// alone the file of that name and every file whose name begins with it (the
// temporaries the file is written through, such as "<name>.part"). Take it
// before the file is made. Released at destruction; movable. Safe from any
// thread.
class WorkFileHold {
 public:
  explicit WorkFileHold(const std::filesystem::path& path);
  ~WorkFileHold();
  WorkFileHold(WorkFileHold&& other) noexcept;
  WorkFileHold& operator=(WorkFileHold&& other) noexcept;
  WorkFileHold(const WorkFileHold&) = delete;
  WorkFileHold& operator=(const WorkFileHold&) = delete;

 private:
  void release() noexcept;

  std::filesystem::path::string_type name_;  // empty once moved from
};

enum class Removal { kRemoved, kHeld, kFailed };

// Removes the file `path` (an entry of UPLOAD_FOLDER; a link is removed
// itself) unless a hold covers its name. The test and the removal happen
// under one lock, so no hold can be taken in between. A file that another
// program holds for a moment is waited for until `until`. kFailed sets `ec`.
Removal remove_unless_held(const std::filesystem::path& path, std::error_code& ec,
                           HeldFileClock::time_point until = held_file_deadline());

}  // namespace velmora::host
