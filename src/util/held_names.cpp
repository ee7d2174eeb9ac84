/*
 * Keeps one process-wide list of held names behind one mutex; taking a hold, releasing it and the
 * sweep's test with its act all go through that lock.
 */
#include "util/held_names.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora {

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

// The caller must have locked mutex().
bool is_held(const fs::path::string_type& name) {
  return std::any_of(held().begin(), held().end(), [&](const fs::path::string_type& h) {
    return name.compare(0, h.size(), h) == 0;
  });
}

}  // namespace

HeldName::HeldName(const fs::path& path) : name_(path.filename().native()) {
  // An empty name is a prefix of every name and would hold all files.
  if (name_.empty()) return;
  std::lock_guard lock(mutex());
  held().push_back(name_);
}

HeldName::~HeldName() { release(); }

HeldName::HeldName(HeldName&& other) noexcept : name_(std::move(other.name_)) {
  // A moved-from string may keep its text, and the source would then release this hold.
  other.name_.clear();
}

HeldName& HeldName::operator=(HeldName&& other) noexcept {
  if (this != &other) {
    release();
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

void HeldName::release() noexcept {
  if (name_.empty()) return;
  std::lock_guard lock(mutex());
  auto& names = held();
  // Erases one entry only, so other holds on the same name stay.
  if (auto it = std::find(names.begin(), names.end(), name_); it != names.end()) names.erase(it);
  name_.clear();
}

bool unless_held(const fs::path& path, const std::function<void()>& act) {
  // `act` must not take or release a hold: the mutex is not recursive.
  std::lock_guard lock(mutex());
  if (is_held(path.filename().native())) return false;
  act();
  return true;
}

}  // namespace velmora
