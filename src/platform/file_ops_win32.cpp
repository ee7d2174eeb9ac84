#include <windows.h>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/long_path.h"

namespace velmora {
namespace {

bool is_folder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the first name below the root of an extended-length path begins:
// after "\\?\C:\" or after "\\?\UNC\server\share\".
std::size_t first_name(const std::wstring& path) {
  if (!path.starts_with(L"\\\\?\\UNC\\")) return 7;
  std::size_t server_end = path.find(L'\\', 8);
  if (server_end == std::wstring::npos) return path.size();
  std::size_t share_end = path.find(L'\\', server_end + 1);
  return share_end == std::wstring::npos ? path.size() : share_end + 1;
}

}  // namespace

Status create_extended_length_folders(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // std::filesystem takes the extended-length prefix for the name of a
  // server; each folder below the root is made on its own instead.
  const std::size_t root = first_name(text);
  for (std::size_t end = text.find(L'\\', root);; end = text.find(L'\\', end + 1)) {
    std::wstring folder = text.substr(0, end == std::wstring::npos ? text.size() : end);
    if (folder.size() > root && folder.back() != L'\\' &&
        !CreateDirectoryW(folder.c_str(), nullptr)) {
      DWORD error = GetLastError();
      if (!is_folder(folder)) {
        if (error == ERROR_ALREADY_EXISTS) error = ERROR_DIRECTORY;  // a file in the way
        return file_failure(std::error_code(static_cast<int>(error), std::system_category()), path);
      }
    }
    if (end == std::wstring::npos) break;
  }
  return {};
}

Status remove_file_once(const std::filesystem::path& path) {
  if (DeleteFileW(long_path_safe(path).c_str())) return {};
  return file_failure(last_system_error(), path);
}

Status replace_file_once(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(long_path_safe(from).c_str(), long_path_safe(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return {};
  }
  return file_failure(last_system_error(), to);
}

// A file open elsewhere without sharing gives a sharing or lock violation; a
// file being removed while another program still holds it, and a file held
// open in the place of the target of a rename, give access denied.
bool held_by_another_program(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return false;
  switch (ec.value()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_USER_MAPPED_FILE:
      return true;
    default:
      return false;
  }
}

}  // namespace velmora
