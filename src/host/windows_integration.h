// The program's identity in the Windows shell. Elsewhere these do nothing.
#pragma once

namespace velmora::host {

// Gives the process the application user model id "Brandvik.QuilletCreator",
// so that the taskbar groups its windows under the program. Any failure is
// passed over silently.
void definir_app_user_model_id();

// Sets the program's .ico icon on the window then in the foreground, through
// the Windows window functions. Returns true when it was set; prints why not
// otherwise. Elsewhere returns false and prints nothing.
bool definir_icone_windows();

}  // namespace velmora::host
