// The Session: a per-browser store of named text values, carried in a signed
// cookie (see session_cookie.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::http {

class Session {
 public:
  // The value under `key`, or no value.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  // Sets `key`, keeping its place when it exists, else adding it at the end.
  void set(std::string_view key, std::string value);
  // Removes `key` when it is there.
  void remove(std::string_view key);
  // Removes every key.
  void clear();

  bool empty() const { return values_.empty(); }
  bool modified() const { return modified_; }
  void reset_modified() { modified_ = false; }

  const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  bool modified_ = false;
};

}  // namespace velmora::http
