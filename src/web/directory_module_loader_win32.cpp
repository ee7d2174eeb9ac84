#include "web/directory_module_loader.h"

namespace velmora::web {

// The Windows program is one file: the directory client is linked in.
const DirectoryModule* open_directory_module(std::string*) { return velmora_directory_module(); }

}  // namespace velmora::web
