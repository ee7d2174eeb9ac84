// Paths as the Windows program under Wine names them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

namespace velmora::testing {

// A Linux path as the Windows program names it: Wine shows the root as Z:.
inline std::string windows_path(const std::filesystem::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace velmora::testing
