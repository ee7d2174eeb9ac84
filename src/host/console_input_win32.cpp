/*
 * Waits for Enter on a standard input that may be a console, a pipe or a file, and routes console
 * events to on_console_event. The shared flag INTERRUPTED joins the two: the handler raises it and
 * the wait looks at it between reads.
 */
#include <windows.h>

#include "host/console_events_win32.h"
#include "host/console_input.h"
#include "host/process_state.h"

namespace velmora::host {

EnterWait esperar_enter() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) return EnterWait::kClosed;
  DWORD mode = 0;
  bool console = GetConsoleMode(input, &mode) != 0;
  while (true) {
    if (INTERRUPTED) return EnterWait::kInterrupted;
    if (console) {
      // The 100 ms limit brings the loop back to the INTERRUPTED check, so an interrupt is noticed
      // without a key press.
      if (WaitForSingleObject(input, 100) != WAIT_OBJECT_0) continue;
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return EnterWait::kClosed;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN) {
        return EnterWait::kPressed;
      }
    } else {
      char c;
      DWORD read = 0;
      if (!ReadFile(input, &c, 1, &read, nullptr) || read == 0) return EnterWait::kClosed;
      if (c == '\n') return EnterWait::kPressed;
    }
  }
}

bool console_closes_with_program() {
  DWORD processes[2];
  // The result counts the processes attached to the console: 1 is this program alone, and a
  // command prompt that started it makes at least 2.
  return GetConsoleProcessList(processes, 2) == 1;
}

void instalar_tratador_de_interrupcao() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
  watch_session_end();
}

}  // namespace velmora::host
