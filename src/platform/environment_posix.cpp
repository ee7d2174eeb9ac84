#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/environment.h"
#include "util/paths.h"

namespace velmora {

std::optional<std::string> get_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path home_folder() {
  if (auto home = get_environment("HOME"); home && !home->empty()) return path_from_utf8(*home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return path_from_utf8(pw->pw_dir);
  return std::filesystem::path("/");
}

std::filesystem::path temp_folder() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

// The folders the program looks for here are the plain ones in the home folder.
std::optional<std::filesystem::path> known_folder(KnownFolder) { return std::nullopt; }

// A shell expands $NAME before the program ever sees a path; a typed one is
// taken as it is.
std::string expand_environment_references(const std::string& text) { return text; }

}  // namespace velmora
