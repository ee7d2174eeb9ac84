#include "host/work_files.h"

namespace velmora::host {

namespace fs = std::filesystem;

std::string unused_work_name(const fs::path& folder, std::string_view before,
                             std::string_view after, const std::function<std::string()>& draw) {
  std::string name;
  // A folder that had every name drawn would be no work folder; the last
  // draw is then used, and its writer fails on the name taken.
  for (int draws = 0; draws < 1000; ++draws) {
    name = std::string(before) + draw() + std::string(after);
    std::error_code ec;
    if (!fs::exists(folder / fs::path(name), ec) && !ec) break;
  }
  return name;
}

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
