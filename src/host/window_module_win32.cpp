#include "host/window_module.h"

namespace velmora::host {

// The Windows program is one file: the window's code is linked in.
Result<const WindowModule*> open_window_module(std::string_view) {
  return window_module_over({
      .api_version = velmora_window_api_version,
      .init = velmora_window_init,
      .create = velmora_window_create,
      .run = velmora_window_run,
      .close = velmora_window_close,
      .present = velmora_window_present,
  });
}

}  // namespace velmora::host
