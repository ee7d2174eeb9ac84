// The program's identity in the Windows shell. Elsewhere these do nothing.
#pragma once

namespace velmora::host {

// Gives the process the application user model id "Brandvik.QuilletCreator",
// so that the taskbar groups its windows under the program. Any failure is
// passed over silently.
void definir_app_user_model_id();

// Sets the program's .ico icon on `janela`, the desktop window's native
// handle (an HWND), or on the window in the foreground when it is null,
// through the Windows window functions. The window may be another process's
// and hung: no message to it waits more than a second. Returns true when the
// icon was set; prints why not otherwise. Elsewhere returns false and prints
// nothing.
bool definir_icone_windows(void* janela);

// Lets the program that already runs take the foreground when this one (the
// program started again, which the user just started and which may) asks it
// to bring its window forward. Elsewhere does nothing.
void ceder_primeiro_plano();

}  // namespace velmora::host
