/*
 * Values sit in a vector searched front to back, so they keep the order of first insertion;
 * changes raise modified_, which stays up until reset_modified().
 */
#include "http/session.h"

namespace velmora::http {

std::optional<std::string> Session::get(std::string_view key) const {
  for (const auto& [k, v] : values_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

bool Session::contains(std::string_view key) const { return get(key).has_value(); }

void Session::set(std::string_view key, std::string value) {
  // Raised even when the new value equals the old one.
  modified_ = true;
  for (auto& [k, v] : values_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::string(key), std::move(value));
}

void Session::clear() {
  if (!empty()) modified_ = true;
  values_.clear();
  flashes_.clear();
}

void Session::flash(std::string message) {
  flashes_.push_back(std::move(message));
  modified_ = true;
}

std::vector<std::string> Session::take_flashes() {
  std::vector<std::string> taken;
  // The swap empties flashes_, so a second call returns nothing and leaves modified_ alone.
  taken.swap(flashes_);
  if (!taken.empty()) modified_ = true;
  return taken;
}

}  // namespace velmora::http
