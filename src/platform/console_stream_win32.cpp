#include <windows.h>

#include <io.h>

#include <string>

#include "platform/console_mode_win32.h"
#include "platform/console_stream.h"
#include "platform/environment.h"
#include "platform/instance_mutex_win32.h"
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

// The log file in force; written once at start-up, before any other thread.
std::optional<std::filesystem::path> log_file;

// A standard handle that is a pipe or a file (not a console, not missing).
bool redirected(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

HANDLE open_console_device(const wchar_t* name) {
  HANDLE device =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  return device == INVALID_HANDLE_VALUE ? nullptr : device;
}

std::filesystem::path log_of_run(const std::filesystem::path& folder, int run) {
  if (run == 0) return folder / kLogFileName;
  return folder / (L"velmora." + std::to_wstring(run) + L".log");
}

// Whether another copy of the program runs in this session (and writes the
// log): the mutex it holds exists.
bool another_copy_runs() {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName);
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

// Opens this run's log, the older runs turned over first; the log of a copy
// that still runs (the program started again) is added to instead. Null when
// there is no local app-data folder to write.
HANDLE open_log() {
  std::optional<std::filesystem::path> base = known_folder(KnownFolder::kLocalAppData);
  if (!base) return nullptr;
  const std::filesystem::path folder = *base / L"QuilletCreator";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path current = log_of_run(folder, 0);
  if (!another_copy_runs()) {
    for (int run = kLoggedRuns - 1; run > 0; --run) {
      MoveFileExW(log_of_run(folder, run - 1).c_str(), log_of_run(folder, run).c_str(),
                  MOVEFILE_REPLACE_EXISTING);
    }
  }
  // Appending, so that lines of a second copy never overwrite the first's.
  HANDLE file = CreateFileW(current.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  log_file = current;
  return file;
}

// Where the lines of the GUI program go (see the header).
void choose_output() {
  const bool out_redirected = redirected(STD_OUTPUT_HANDLE);
  const bool err_redirected = redirected(STD_ERROR_HANDLE);
  HANDLE out = nullptr;
  if (out_redirected) {
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Started from a terminal with its output sent elsewhere, it still hears
    // that terminal's Ctrl+C and its closing; the lines go where they were sent.
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      SetStdHandle(STD_INPUT_HANDLE, in);
      SetStdHandle(STD_OUTPUT_HANDLE, out);
      SetStdHandle(STD_ERROR_HANDLE, err);
    }
  } else if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    // The terminal's console; its prompt does not wait for a GUI program, so
    // the lines come between what the user types there.
    out = open_console_device(L"CONOUT$");
    if (out != nullptr) SetStdHandle(STD_OUTPUT_HANDLE, out);
    if (!redirected(STD_INPUT_HANDLE)) {
      if (HANDLE in = open_console_device(L"CONIN$")) SetStdHandle(STD_INPUT_HANDLE, in);
    }
  } else if (GetConsoleWindow() == nullptr) {
    out = open_log();
    if (out != nullptr) SetStdHandle(STD_OUTPUT_HANDLE, out);
  } else {
    out = GetStdHandle(STD_OUTPUT_HANDLE);  // a console of its own after all
  }
  // The failure trace goes where the lines go, unless sent elsewhere.
  if (!err_redirected && out != nullptr) SetStdHandle(STD_ERROR_HANDLE, out);
}

}  // namespace

DWORD console_mode_without_selection(DWORD mode) {
  // The QuickEdit flag is only looked at when the extended flags are given.
  return (mode | ENABLE_EXTENDED_FLAGS) & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
}

std::optional<std::filesystem::path> console_log_file() { return log_file; }

void switch_console_to_utf8() {
  choose_output();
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
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
           0;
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
