#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/environment.h"
#include "platform/wide_text.h"
#include "util/paths.h"

namespace velmora {

std::optional<std::string> get_environment(const std::string& name) {
  std::wstring wide_name = widen(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  // The size counts the terminating NUL, so a variable set to nothing gives 1, not 0.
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
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0) return std::filesystem::path(L"C:\\Windows\\Temp");
  return std::filesystem::path(std::wstring(buffer, n));
}

std::optional<std::filesystem::path> known_folder(KnownFolder folder) {
  const KNOWNFOLDERID& id = folder == KnownFolder::kDownloads        ? FOLDERID_Downloads
                            : folder == KnownFolder::kRoamingAppData ? FOLDERID_RoamingAppData
                                                                     : FOLDERID_LocalAppData;
  PWSTR path = nullptr;
  // KF_FLAG_DONT_VERIFY: the folder's place is wanted even while it is missing.
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') result = std::filesystem::path(path);
  CoTaskMemFree(path);
  return result;
}

std::string expand_environment_references(const std::string& text) {
  std::wstring wide = widen(text);
  DWORD size = ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::wstring expanded(size, L'\0');
  DWORD length = ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), size);
  // A length above size means the value grew between the two calls and the buffer was not filled,
  // so the text is returned as it came.
  if (length == 0 || length > size) return text;
  expanded.resize(length - 1);  // the count includes the terminating NUL
  return narrow(expanded);
}

}  // namespace velmora
