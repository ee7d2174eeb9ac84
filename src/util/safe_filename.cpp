#include "util/safe_filename.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <cctype>

namespace velmora {
namespace {

// A file system holds 255 bytes per name, and the tools put up to 43 more
// around a safe name (prefix, token, time stamp): past this length a name
// keeps its beginning and its extension.
constexpr std::size_t kMaxSafeLength = 128;
// An ending longer than this is part of the name, not an extension.
constexpr std::size_t kMaxExtensionLength = 16;

// Decomposes accented letters so that their base letter survives ("ção" ->
// "cao"), then keeps only ASCII.
std::string ascii_fold(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  std::string decomposed;
  if (U_SUCCESS(status)) {
    icu::UnicodeString n = nfkd->normalize(u, status);
    if (U_SUCCESS(status)) n.toUTF8String(decomposed);
  }
  if (decomposed.empty()) u.toUTF8String(decomposed);
  std::string ascii;
  for (char c : decomposed) {
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  }
  return ascii;
}

bool is_reserved_device_name(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kNames = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string_view reserved : kNames) {
    if (stem == reserved) return true;
  }
  return false;
}

}  // namespace

std::string secure_filename(std::string_view client_name) {
  std::string ascii = ascii_fold(client_name);
  // Path separators become blanks so that "a/b.pdf" keeps both parts as one
  // component; every run of blanks and control characters then becomes "_".
  std::string joined;
  bool pending_blank = false;
  for (char c : ascii) {
    bool blank = c == '/' || c == '\\' || std::isspace(static_cast<unsigned char>(c)) ||
                 std::iscntrl(static_cast<unsigned char>(c));
    if (blank) {
      pending_blank = !joined.empty();
      continue;
    }
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) {
      continue;
    }
    if (pending_blank) joined += '_';
    pending_blank = false;
    joined += c;
  }
  std::size_t first = joined.find_first_not_of("._");
  if (first == std::string::npos) return "";
  std::size_t last = joined.find_last_not_of("._");
  std::string safe = joined.substr(first, last - first + 1);
  if (safe.size() > kMaxSafeLength) {
    const std::size_t dot = safe.rfind('.');
    const std::string extension =
        dot != std::string::npos && safe.size() - dot <= kMaxExtensionLength ? safe.substr(dot)
                                                                             : "";
    std::string stem = safe.substr(0, kMaxSafeLength - extension.size());
    stem.erase(stem.find_last_not_of("._") + 1);
    safe = stem + extension;
  }
  if (is_reserved_device_name(safe)) safe = "_" + safe;
  return safe;
}

}  // namespace velmora
