// Any client-side name reduces to one harmless path component: valid UTF-8 in
// normal form C of only letters, digits and marks of any script and the ASCII
// ".", "_", "-", "(" and ")", no leading or trailing dot, never a Windows
// device name, short enough to save with the tools' prefixes, and the same
// component once it is a path. Its ASCII form holds only printable ASCII
// without quotes or backslashes.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "fuzz_support.h"
#include "util/paths.h"
#include "util/safe_filename.h"

namespace {

bool only_allowed_characters(const std::string& name) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    const bool kept = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0 ||
                      c == '.' || c == '_' || c == '-' || c == '(' || c == ')';
    if (!kept) return false;
  }
  return true;
}

bool is_nfc(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) && nfc->isNormalized(icu::UnicodeString::fromUTF8(name), status) &&
         U_SUCCESS(status);
}

bool is_device_name(const std::string& name) {
  static constexpr std::array<std::string_view, 30> kNames = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM0", "COM1", "COM2", "COM3", "COM4", "COM5",
      "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
      "LPT6", "LPT7", "LPT8", "LPT9", "COM¹", "COM²", "COM³", "LPT¹", "LPT²", "LPT³"};
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return std::find(kNames.begin(), kNames.end(), stem) != kNames.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::check;
  const std::string safe = velmora::secure_filename(velmora::fuzz::as_text(data, size));
  const std::string ascii = velmora::ascii_file_name(safe);
  check(std::all_of(ascii.begin(), ascii.end(),
                    [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }),
        "printable ASCII", ascii);
  if (safe.empty()) return 0;
  check(only_allowed_characters(safe), "only harmless characters", safe);
  check(is_nfc(safe), "normal form C", safe);
  check(safe.front() != '.' && safe.back() != '.', "no leading or trailing dot", safe);
  check(!is_device_name(safe), "never a device name", safe);
  check(safe.size() <= velmora::kMaxSafeNameBytes, "short enough for every tool to save", safe);
  const std::filesystem::path as_path = velmora::path_from_utf8(safe);
  check(as_path.filename() == as_path && !as_path.has_parent_path(), "one component", safe);
  return 0;
}
