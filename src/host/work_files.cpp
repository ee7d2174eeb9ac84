/*
 * Keeps one process-wide list of file names in use and deletes a file only when no listed name
 * covers it. A WorkFileHold adds its name when built and takes it out when destroyed or assigned
 * over; remove_unless_held reads the same list under the same mutex.
 */
#include "host/work_files.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::host {

namespace fs = std::filesystem;

namespace {

// The names held; a name may be held more than once. Guarded by mutex().
std::vector<fs::path::string_type>& held() {
  static std::vector<fs::path::string_type> names;
  return names;
}

std::mutex& mutex() {
  static std::mutex m;
  return m;
}

bool is_held(const fs::path::string_type& name) {
  return std::any_of(held().begin(), held().end(), [&](const fs::path::string_type& h) {
    // This is a plain prefix test: a held "a.pdf" covers "a.pdf.part" but also "a.pdf2".
    return name.compare(0, h.size(), h) == 0;
  });
}

}  // namespace

WorkFileHold::WorkFileHold(const fs::path& path) : name_(path.filename().native()) {
  // An empty name is a prefix of every name and would block all removals, so it never enters the
  // list.
  if (name_.empty()) return;
  std::lock_guard lock(mutex());
  held().push_back(name_);
}

WorkFileHold::~WorkFileHold() { release(); }

WorkFileHold::WorkFileHold(WorkFileHold&& other) noexcept : name_(std::move(other.name_)) {
  // A moved-from string may keep its text; left here, it would make this object's destructor drop
  // the entry the new hold relies on.
  other.name_.clear();
}

WorkFileHold& WorkFileHold::operator=(WorkFileHold&& other) noexcept {
  if (this != &other) {
    release();
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

void WorkFileHold::release() noexcept {
  if (name_.empty()) return;
  std::lock_guard lock(mutex());
  auto& names = held();
  // Erases one entry only, so a name held twice stays covered until the second hold ends.
  if (auto it = std::find(names.begin(), names.end(), name_); it != names.end()) names.erase(it);
  name_.clear();
}

Removal remove_unless_held(const fs::path& path, std::error_code& ec,
                           HeldFileClock::time_point until) {
  // Kept through the wait for `until` too, so taking or releasing a hold may block that long.
  std::lock_guard lock(mutex());
  if (is_held(path.filename().native())) return Removal::kHeld;
  // Gone already (another sweep got there first) is a failure to report too.
  ec = remove_file(path, until);
  return ec ? Removal::kFailed : Removal::kRemoved;
}

}  // namespace velmora::host
