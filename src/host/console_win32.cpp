#include <windows.h>

#include <thread>

#include "host/console.h"
#include "host/console_events_win32.h"
#include "host/process_state.h"
#include "host/shutdown.h"
#include "platform/console_stream.h"
#include "platform/wide_text.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

LRESULT CALLBACK session_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      // Only agrees to the session end. Another program can still refuse it, and WM_ENDSESSION
      // then comes with wparam 0, so the exit routine waits for that message.
      return TRUE;
    case WM_ENDSESSION:
      // Windows ends the process once this message has been answered.
      if (wparam) encerrar_aplicacao();
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void run_session_window() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = session_window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"VelmoraSessionEnd";
  if (!RegisterClassW(&window_class)) return;
  // A top-level window, never shown: message-only windows are not told that
  // the session ends.
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"Velmora", WS_OVERLAPPED, 0, 0, 0,
                                0, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return;
  // Windows delivers the session messages to the procedure only while the thread that created the
  // window fetches messages, so this loop must stay on that thread.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A second one while the first is still unhandled (the main thread is
      // held somewhere) ends the program.
      if (INTERRUPTED.exchange(true)) encerrar_aplicacao();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning would let Windows end the process at once, with the
      // results still in the work folder.
      encerrar_aplicacao();
    default:
      return FALSE;
  }
}

void watch_session_end() { std::thread(run_session_window).detach(); }

EnterWait esperar_enter() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return EnterWait::kClosed;
  DWORD mode = 0;
  bool console = GetConsoleMode(input, &mode) != 0;
  while (true) {
    if (INTERRUPTED) return EnterWait::kInterrupted;
    if (console) {
      if (WaitForSingleObject(input, 100) != WAIT_OBJECT_0) continue;
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return EnterWait::kClosed;
      // Key releases, mouse moves and focus changes wake the wait too; each is consumed here and
      // the loop goes on.
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
        return EnterWait::kPressed;
      }
    } else {
      char c;
      DWORD read = 0;
      if (!ReadFile(input, &c, 1, &read, nullptr) || read == 0) return EnterWait::kClosed;
      // Piped input is read byte by byte up to the line end: "ok\n" takes three reads, and input
      // that ends before '\n' gives kClosed.
      if (c == '\n') return EnterWait::kPressed;
    }
  }
}

bool mostrar_falha_sem_console(const std::string& texto) {
  const std::optional<std::filesystem::path> log = console_log_file();
  if (!log) return false;
  const std::string message = "O Velmora não pôde ser iniciado.\n\n" + texto +
                              "\n\nO registro completo está em " + path_to_utf8(*log);
  MessageBoxW(nullptr, widen(message).c_str(), L"Velmora",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TASKMODAL);
  return true;
}

bool console_closes_with_program() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void instalar_tratador_de_interrupcao() {
  // A program started without a console of its own may inherit "ignore
  // Ctrl+C" (as a GUI program is started); the terminal's Ctrl+C is meant
  // to reach it.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  watch_session_end();
}

}  // namespace velmora::host
