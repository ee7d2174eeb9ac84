#include "host/work_files.h"

namespace velmora::host {

namespace fs = std::filesystem;

Removal remove_unless_held(const fs::path& path, std::error_code& ec,
                           HeldFileClock::time_point until, HeldFiles held) {
  // Gone already (another sweep got there first) is a failure to report too.
  if (held == HeldFiles::kRemoved) {
    ec = remove_file(path, until);
  } else if (!unless_held(path, [&] { ec = remove_file(path, until); })) {
    return Removal::kHeld;
  }
  return ec ? Removal::kFailed : Removal::kRemoved;
}

}  // namespace velmora::host
