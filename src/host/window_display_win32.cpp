#include "host/window_display.h"

namespace velmora::host {

// An interactive Windows session always has its desktop.
bool window_display_present() { return true; }

}  // namespace velmora::host
