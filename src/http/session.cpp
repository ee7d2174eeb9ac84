/*
 * Keeps the pairs in insertion order and finds keys by linear scan; set() keeps each key unique,
 * so get() and remove() can stop at the first match.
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
  // Raised even when the new value equals the old one, whereas remove() and clear() raise it only
  // if something was there.
  modified_ = true;
  for (auto& [k, v] : values_) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::string(key), std::move(value));
}

void Session::remove(std::string_view key) {
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (it->first == key) {
      values_.erase(it);
      modified_ = true;
      return;
    }
  }
}

void Session::clear() {
  if (!empty()) modified_ = true;
  values_.clear();
}

}  // namespace velmora::http
