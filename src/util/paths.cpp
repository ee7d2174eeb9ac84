/*
 * Copies UTF-8 bytes between char and char8_t strings, because std::filesystem reads plain char in
 * the platform's own encoding.
 */
#include "util/paths.h"

namespace velmora {

std::filesystem::path path_from_utf8(std::string_view text) {
  std::u8string u8(text.begin(), text.end());
  return std::filesystem::path(u8);
}

std::string path_to_utf8(const std::filesystem::path& path) {
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace velmora
