/*
 * Describes error codes in the system's own words. error_text first settles on a Windows code,
 * directly for the system category or through windows_error_for for errno values, and
 * system_message then fetches its text as UTF-8. Codes without such a text fall back to a number
 * or to the C++ library's message.
 */
#include <windows.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/wide_text.h"

namespace velmora {
namespace {

// The Windows error that stands behind the C library's errno values that the
// program's file calls meet, so that they too are described in the user's
// language. Others keep the C library's (English, ASCII) text.
DWORD windows_error_for(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBUSY:
      return ERROR_BUSY;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      // Stands for "no counterpart": error_text then skips the system lookup and uses
      // ec.message().
      return ERROR_SUCCESS;
  }
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call stores a pointer to memory of its own in buffer, hence the cast
  // and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
  // arguments are passed for them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "";
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return narrow(text);
}

}  // namespace

std::error_code last_system_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

std::string error_text(const std::error_code& ec) {
  DWORD code = ERROR_SUCCESS;
  if (ec.category() == std::system_category()) {
    code = static_cast<DWORD>(ec.value());
  } else if (ec.category() == std::generic_category()) {
    code = windows_error_for(ec.value());
  }
  if (code != ERROR_SUCCESS) {
    std::string text = system_message(code);
    if (!text.empty()) return text;
    // Only a system code is shown as a number; an errno value still has the C library's text to
    // fall back on.
    if (ec.category() == std::system_category()) return "erro " + std::to_string(code);
  }
  return ec.message();
}

}  // namespace velmora
