#include "host/work_files.h"

namespace velmora::host {

namespace fs = std::filesystem;

Result<Removal> remove_unless_held(const fs::path& path, HeldFileClock::time_point until,
                                   HeldFiles held) {
  // Gone already (another sweep got there first) is a failure to report too.
  Status removed;
  if (held == HeldFiles::kRemoved) {
    removed = remove_file(path, until);
  } else if (!unless_held(path, [&] { removed = remove_file(path, until); })) {
    return Removal::kHeld;
  }
  if (!removed) return removed.error();
  return Removal::kRemoved;
}

}  // namespace velmora::host
