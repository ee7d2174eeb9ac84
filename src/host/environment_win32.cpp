/*
 * Reads environment variables as UTF-8 through the wide Win32 calls and derives the home and
 * temporary folders, with fixed fallbacks when the system gives none.
 */
#include <windows.h>

#include "host/environment.h"
#include "util/paths.h"
#include "util/wide_text.h"

namespace velmora::host {

std::optional<std::string> get_environment(const std::string& name) {
  std::wstring wide_name = widen(name);
  // This first call only measures, and its size counts the terminator; the second call's does not.
  // For "abc" they give 4 and 3, and the resize drops the extra null.
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(n);
  return narrow(value);
}

std::filesystem::path home_folder() {
  if (auto profile = get_environment("USERPROFILE"); profile && !profile->empty()) {
    return path_from_utf8(*profile);
  }
  auto drive = get_environment("HOMEDRIVE").value_or("C:");
  auto path = get_environment("HOMEPATH").value_or("\\");
  return path_from_utf8(drive + path);
}

std::filesystem::path temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  // n leaves out the terminator, so the path takes exactly n characters.
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0) return std::filesystem::path(L"C:\\Windows\\Temp");
  return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace velmora::host
