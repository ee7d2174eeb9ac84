/*
 * Leaves the check for an existing name to the move itself, so no gap opens between test and
 * rename, and sorts "name taken" from real failures by the error code.
 */
#include <windows.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/rename_no_replace.h"

namespace velmora {

Result<bool> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  return file_failure(std::error_code(static_cast<int>(error), std::system_category()), from, to);
}

}  // namespace velmora
