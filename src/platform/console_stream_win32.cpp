#include <windows.h>

#include <io.h>

#include "platform/console_mode_win32.h"
#include "platform/console_stream.h"
#include "platform/wide_text.h"

namespace velmora {
namespace {

// The console as it was before the switch. Written once at start-up, before
// any other thread runs; read at the end.
struct SavedConsole {
  UINT output_code_page = 0;
  UINT input_code_page = 0;
  bool has_input_mode = false;
  DWORD input_mode = 0;
};
SavedConsole saved;

HANDLE console_input() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

}  // namespace

DWORD console_mode_without_selection(DWORD mode) {
  // The QuickEdit flag is only looked at when the extended flags are given.
  return (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
}

void switch_console_to_utf8() {
  // Without a console (output piped) these fail; that is not an error.
  saved.output_code_page = GetConsoleOutputCP();
  saved.input_code_page = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // Request threads print; a selection started by a click would stop them
  // all until the user pressed Enter or Esc.
  HANDLE input = console_input();
  DWORD mode = 0;
  if (input != nullptr && GetConsoleMode(input, &mode)) {
    saved.has_input_mode = true;
    saved.input_mode = mode;
    SetConsoleMode(input, console_mode_without_selection(mode));
  }
}

void restore_console() {
  if (saved.output_code_page != 0) SetConsoleOutputCP(saved.output_code_page);
  if (saved.input_code_page != 0) SetConsoleCP(saved.input_code_page);
  HANDLE input = console_input();
  // ENABLE_EXTENDED_FLAGS makes the QuickEdit bit of the old mode count again.
  if (saved.has_input_mode && input != nullptr) {
    SetConsoleMode(input, saved.input_mode | ENABLE_EXTENDED_FLAGS);
  }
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

}  // namespace velmora
