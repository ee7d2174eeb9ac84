#include "web/directory_module_loader.h"

namespace velmora::web {

// The Windows program is one file: the directory client is linked in.
Result<const DirectoryModule*> open_directory_module(std::string_view) {
  return velmora_directory_module();
}

}  // namespace velmora::web
