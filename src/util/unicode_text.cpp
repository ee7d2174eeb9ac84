#include "util/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace velmora {
namespace {

// Walks code points; invalid sequences count as one U+FFFD each.
UChar32 next_code_point(std::string_view text, int32_t& i) {
  UChar32 c;
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), i,
                  static_cast<int32_t>(text.size()), c);
  return c;
}

}  // namespace

std::string trim_unicode(std::string_view text) {
  // u_isspace (not UnicodeString::trim) matches the white space of the
  // Unicode standard's White_Space property plus the C0 separators that
  // users' keyboards and paste buffers produce.
  const auto length = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t start = 0;
  while (start < length) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    if (!u_isspace(c)) break;
    start = i;
  }
  int32_t end = length;
  while (end > start) {
    int32_t i = end;
    UChar32 c;
    U8_PREV_OR_FFFD(bytes, start, i, c);
    if (!u_isspace(c)) break;
    end = i;
  }
  return std::string(text.substr(start, end - start));
}

std::string lower_unicode(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale, never the process locale: a Turkish locale would map
  // "I" to a dotless i and break address comparison.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  int32_t i = 0;
  while (i < static_cast<int32_t>(text.size())) {
    next_code_point(text, i);
    ++count;
  }
  return count;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool is_valid_utf8(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace velmora
