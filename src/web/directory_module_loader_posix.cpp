/*
 * Opens the directory module through the host's shared helper; the second name must match the
 * module's extern "C" function.
 */
#include "web/directory_module_loader.h"

namespace velmora::web {

Result<const DirectoryModule*> open_directory_module(std::string_view what) {
  return host::open_program_module_table<DirectoryModule>("velmora-directory",
                                                          "velmora_directory_module", what);
}

}  // namespace velmora::web
