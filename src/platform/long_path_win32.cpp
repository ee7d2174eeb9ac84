#include <windows.h>

#include <string>

#include "platform/long_path.h"

namespace velmora {
namespace {

// CreateDirectoryW's limit, 12 below MAX_PATH to leave room for a file name.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

}  // namespace

std::filesystem::path long_path_safe(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.size() < kClassicLimit) return path;
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return path;
  // An extended-length path is taken literally, so it must already be what
  // Windows would make of the path: absolute, with backslashes, without "."
  // and ".." and without trailing dots and blanks in its names.
  DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return std::filesystem::path(L"\\\\?\\UNC\\" + full.substr(2));
  return std::filesystem::path(L"\\\\?\\" + full);
}

}  // namespace velmora
