/*
 * Builds the window table from the velmora-window shared library, whose functions are looked up by
 * name at run time. A failed lookup is passed on; otherwise the addresses are cast to their types.
 */
#include "host/window_module.h"

namespace velmora::host {

Result<const WindowModule*> open_window_module(std::string_view what) {
  // A build puts the module in src/window/ below the program's own folder.
  Result<std::vector<void*>> found = program_module_functions(
      "velmora-window", "src/window", what,
      {"velmora_window_api_version", "velmora_window_init", "velmora_window_create",
       "velmora_window_run", "velmora_window_close", "velmora_window_present"});
  if (!found) return found.error();
  // Indices follow the order of the names above; one missing name fails the whole lookup, so all
  // six are present here.
  const std::vector<void*>& f = *found;
  WindowFunctions functions{};
  functions.api_version = reinterpret_cast<decltype(functions.api_version)>(f[0]);
  functions.init = reinterpret_cast<decltype(functions.init)>(f[1]);
  functions.create = reinterpret_cast<decltype(functions.create)>(f[2]);
  functions.run = reinterpret_cast<decltype(functions.run)>(f[3]);
  functions.close = reinterpret_cast<decltype(functions.close)>(f[4]);
  functions.present = reinterpret_cast<decltype(functions.present)>(f[5]);
  return window_module_over(functions);
}

}  // namespace velmora::host
