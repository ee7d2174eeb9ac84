// Any client-side name reduces to one harmless path component: only ASCII
// letters, digits, ".", "_" and "-", no leading or trailing dot, never a
// Windows device name, short enough to save with the tools' prefixes, and
// the same component once it is a path.
#include <algorithm>
#include <array>
#include <cctype>

#include "fuzz_support.h"
#include "util/paths.h"
#include "util/safe_filename.h"

namespace {

bool allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool is_device_name(const std::string& name) {
  static constexpr std::array<const char*, 22> kNames = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::find(kNames.begin(), kNames.end(), stem) != kNames.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmora::fuzz::check;
  const std::string safe = velmora::secure_filename(velmora::fuzz::as_text(data, size));
  if (safe.empty()) return 0;
  check(std::all_of(safe.begin(), safe.end(), allowed), "only harmless characters", safe);
  check(safe.front() != '.' && safe.back() != '.', "no leading or trailing dot", safe);
  check(!is_device_name(safe), "never a device name", safe);
  // 128 bytes, and the "_" that a device name gets in front.
  check(safe.size() <= 129, "short enough for every tool to save", safe);
  const std::filesystem::path as_path = velmora::path_from_utf8(safe);
  check(as_path.filename() == as_path && !as_path.has_parent_path(), "one component", safe);
  return 0;
}
