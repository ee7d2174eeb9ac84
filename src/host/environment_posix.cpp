/*
 * Reads environment variables and finds the home and temporary folders, each folder with a last
 * resort so that a path comes back even when the system names none.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "host/environment.h"
#include "util/paths.h"

namespace velmora::host {

std::optional<std::string> get_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home_folder() {
  // An empty HOME counts as unset, so the account database is asked next.
  if (auto home = get_environment("HOME"); home && !home->empty()) return path_from_utf8(*home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return path_from_utf8(pw->pw_dir);
  return std::filesystem::path("/");
}

std::filesystem::path temp_folder() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace velmora::host
