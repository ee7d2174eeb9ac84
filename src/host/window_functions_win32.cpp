#include "host/window_functions.h"

namespace velmora::host {

// The Windows program is one file: the window's code is linked in.
const WindowFunctions* open_window_functions(std::string*) {
  static const WindowFunctions functions{
      .api_version = velmora_window_api_version,
      .init = velmora_window_init,
      .create = velmora_window_create,
      .run = velmora_window_run,
      .close = velmora_window_close,
  };
  return &functions;
}

}  // namespace velmora::host
