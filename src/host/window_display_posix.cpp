#include "host/window_display.h"
#include "platform/environment.h"

namespace velmora::host {

// GTK opens an X11 or a Wayland display and nothing else.
bool window_display_present() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    std::optional<std::string> value = get_environment(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

}  // namespace velmora::host
