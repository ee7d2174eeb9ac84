// The user directory's client module, loaded once for the whole process.
#pragma once

#include <string>

#include "web/directory_module.h"

namespace velmora::web {

// The module with libcurl started, loaded at the first call (see
// host/module_loader.h); nullptr with *error (when not null) when the module
// cannot be loaded, is of another build or cannot start libcurl.
const DirectoryModule* directory_module(std::string* error);

// Loads the module on a thread of its own and returns at once, so that the
// first sign-in normally finds it loaded.
void preload_directory_module();

// The platform's way to the table, unchecked: the module opened beside the
// program, or the code linked into it. nullptr with *error when there is none.
// Called once, by directory_module().
const DirectoryModule* open_directory_module(std::string* error);

}  // namespace velmora::web
