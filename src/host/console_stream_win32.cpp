#include <windows.h>

#include <io.h>

#include "host/console_stream.h"
#include "util/wide_text.h"

namespace velmora::host {

void switch_console_to_utf8() {
  // Without a console (output piped) these fail; that is not an error.
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

std::string console_encoding() {
  UINT cp = GetConsoleOutputCP();
  if (cp == CP_UTF8) return "UTF-8";
  if (cp == 0) return "";
  return "cp" + std::to_string(cp);
}

bool console_write(std::FILE* stream, std::string_view bytes) {
  HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A real console: the C runtime's byte writes would mangle UTF-8.
    std::wstring wide = widen(bytes);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
  }
  // A pipe or file gets the UTF-8 bytes as they are.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace velmora::host
