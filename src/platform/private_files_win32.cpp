/*
 * Judges a path by its attributes alone, without looking at owner or permissions, and maps Windows
 * errors to the codes the callers compare against.
 */
#include <windows.h>

#include "platform/error_text.h"
#include "platform/private_files.h"
#include "platform/wide_text.h"

namespace velmora {

FolderTrust inspect_private_folder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? FolderTrust::kMissing
               : FolderTrust::kOtherOwner;
  }
  // Tested before the directory bit, because a junction carries both attributes and would
  // otherwise pass as a private folder.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderTrust::kLink;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderTrust::kNotAFolder;
  return FolderTrust::kPrivate;
}

Status create_private_folder(const std::filesystem::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      // Translated to the generic code, so that callers can test for an existing name alike on
      // every system.
      return file_failure(std::make_error_code(std::errc::file_exists), path);
    }
    return file_failure({static_cast<int>(error), std::system_category()}, path);
  }
  return {};
}

Status restrict_to_owner(const std::filesystem::path&) { return {}; }

std::string user_tag() {
  wchar_t name[257];
  DWORD size = 257;
  if (!GetUserNameW(name, &size) || size <= 1) return "usuario";
  // On success size counts the terminating null: "ana" gives 4, and 3 characters are kept.
  return narrow(std::wstring_view(name, size - 1));
}

}  // namespace velmora
