// Conversions between the program's text (UTF-8 std::string everywhere) and
// file-system paths. Only these two functions cross that boundary, so that the
// Windows build, whose paths are wide strings, needs no other change.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// The path named by UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

// The UTF-8 text of a path, for messages, page values and settings.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace velmora
