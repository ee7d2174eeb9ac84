// Unicode text rules for user input (UTF-8 in and out). Invalid UTF-8 is read
// as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// `text` without the Unicode white space at both ends.
std::string trim_unicode(std::string_view text);

// `text` under the full Unicode lower-case mapping, independent of the
// process locale.
std::string lower_unicode(std::string_view text);

// Number of Unicode code points in `text`.
std::size_t count_code_points(std::string_view text);

// `text` with ASCII letters folded to lower case; other bytes unchanged.
std::string lower_ascii(std::string_view text);

// Whether `text` is valid UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

// Whether `text` ends with `suffix`, byte for byte.
bool ends_with(std::string_view text, std::string_view suffix);

}  // namespace velmora
