// How the Windows program meets the events that would end it: Ctrl+C and
// Ctrl+Break, the console window closed, the user signing out, the system
// shutting down.
#pragma once

#include <windows.h>

namespace velmora::host {

// The console control handler. Ctrl+C and Ctrl+Break raise INTERRUPTED; one
// that finds it raised already runs the exit routine.
// Closing the console (its X button, the way most users quit), signing out
// and shutting down run the exit routine on the calling thread, which ends
// the process within the few seconds Windows waits before ending it itself;
// it never returns for those.
BOOL WINAPI on_console_event(DWORD event);

// Starts a thread with a hidden window that runs the exit routine when the
// session ends (WM_ENDSESSION): a process that uses the window functions, as
// this one does, is sent that message at sign-out and shutdown instead of
// the console events. Without a desktop the thread ends at once.
void watch_session_end();

}  // namespace velmora::host
