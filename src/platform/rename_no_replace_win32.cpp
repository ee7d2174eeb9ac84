/*
 * Renames through MoveFileExW and tells a taken name, reported as false, from other failures,
 * which throw. As no flag allows copying, moving a file to another volume is among the failures.
 */
#include <windows.h>

#include <system_error>

#include "platform/rename_no_replace.h"

namespace velmora {

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  throw std::filesystem::filesystem_error(
      "renomear sem substituir", from, to,
      std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace velmora
