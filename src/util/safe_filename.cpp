#include "util/safe_filename.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>

namespace velmora {
namespace {

// An ending longer than this is part of the name, not an extension.
constexpr std::size_t kMaxExtensionLength = 16;

std::string normalized(std::string_view name, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* form = instance(status);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  if (U_SUCCESS(status)) {
    icu::UnicodeString n = form->normalize(u, status);
    if (U_SUCCESS(status)) u = n;
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Characters that separate parts of a name: path separators, white space and
// control characters.
bool is_blank(UChar32 c) { return c == '/' || c == '\\' || u_isUWhiteSpace(c) || u_iscntrl(c); }

bool is_letter_or_digit(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }

bool is_mark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

bool is_kept_punctuation(UChar32 c) {
  return c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
}

// Windows opens a device for these names, with any extension, in any case:
// "con.pdf" and "Lpt1.tar.gz" are not files. The superscript digits count as
// digits there.
bool is_reserved_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view reserved : kPlain) {
    if (stem == reserved) return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  static constexpr std::array<std::string_view, 13> kDigits = {
      "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"};
  for (std::string_view digit : kDigits) {
    if (stem.substr(3) == digit) return true;
  }
  return false;
}

// The longest start of `text` of at most `max_bytes` bytes that ends between
// two characters as the user sees them (a letter keeps its accents).
std::string_view cut_between_characters(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::size_t cut = 0;
  if (U_SUCCESS(status)) {
    characters->setText(utext, status);
    for (int32_t at = characters->first(); at != icu::BreakIterator::DONE && U_SUCCESS(status);
         at = characters->next()) {
      if (static_cast<std::size_t>(at) > max_bytes) break;
      cut = static_cast<std::size_t>(at);
    }
  }
  utext_close(utext);
  if (U_FAILURE(status)) {
    // Without the break rules, a cut between two code points.
    cut = max_bytes;
    while (cut > 0 && U8_IS_TRAIL(static_cast<uint8_t>(text[cut]))) --cut;
  }
  return text.substr(0, cut);
}

std::string trimmed_of_dots_and_underscores(std::string_view text) {
  const std::size_t first = text.find_first_not_of("._");
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of("._");
  return std::string(text.substr(first, last - first + 1));
}

// `safe` within kMaxSafeNameBytes, keeping its beginning and its extension.
std::string shortened(std::string safe) {
  if (safe.size() <= kMaxSafeNameBytes) return safe;
  const std::size_t dot = safe.rfind('.');
  const std::string extension =
      dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxExtensionLength
          ? safe.substr(dot)
          : "";
  std::string stem(
      cut_between_characters(std::string_view(safe).substr(0, safe.size() - extension.size()),
                             kMaxSafeNameBytes - extension.size()));
  stem.erase(stem.find_last_not_of("._") + 1);
  return stem + extension;
}

}  // namespace

std::string secure_filename(std::string_view client_name) {
  const std::string name = normalized(client_name, icu::Normalizer2::getNFCInstance);
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  // Every run of blanks becomes one "_" between the parts it separates, so
  // that "a/b.pdf" keeps both parts as one component.
  std::string joined;
  bool pending_blank = false;
  bool after_letter = false;  // a combining mark belongs to the letter before it
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      after_letter = false;
      continue;
    }
    if (is_blank(c)) {
      pending_blank = !joined.empty();
      after_letter = false;
      continue;
    }
    const bool mark = is_mark(c);
    if (mark ? !after_letter : !(is_letter_or_digit(c) || is_kept_punctuation(c))) {
      after_letter = false;
      continue;
    }
    if (pending_blank) joined += '_';
    pending_blank = false;
    joined.append(name, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    after_letter = mark || is_letter_or_digit(c);
  }
  // What was dropped may have stood between two characters that compose.
  std::string safe =
      trimmed_of_dots_and_underscores(normalized(joined, icu::Normalizer2::getNFCInstance));
  if (safe.empty()) return safe;
  // Shortening may drop what followed a device name ("COM1____…"), so the
  // device check comes after it; the "_" keeps the name clear of it.
  safe = shortened(std::move(safe));
  if (is_reserved_device_name(safe)) safe = shortened("_" + safe);
  return safe;
}

std::string ascii_file_name(std::string_view name) {
  std::string ascii;
  for (char c : normalized(name, icu::Normalizer2::getNFKDInstance)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') ascii += c;
  }
  return ascii;
}

}  // namespace velmora
