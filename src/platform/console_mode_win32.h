// The console input mode that the Windows program runs with.
#pragma once

#include <windows.h>

namespace velmora {

// `mode` with QuickEdit off, kept off: one click in a console in QuickEdit
// mode starts a selection that stops every write to it until it ends.
DWORD console_mode_without_selection(DWORD mode);

}  // namespace velmora
