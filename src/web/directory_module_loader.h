// The directory module (modules/directory/directory_module.h) as the sign-in
// takes it: opened beside the program on Linux, linked in on Windows.
#pragma once

#include <string_view>

#include "host/program_module.h"
#include "modules/directory/directory_module.h"

namespace velmora::web {

// The platform's way to the table, unchecked (see host::ModuleLoader): the
// module beside the program on Linux, the code linked in on Windows.
Result<const DirectoryModule*> open_directory_module(std::string_view what);

// The module, with libcurl started at its load. main starts a preload once
// the server is up, so that the first sign-in normally finds it loaded.
inline host::ModuleLoader<DirectoryModule>& directory_module() {
  static auto* loader = new host::ModuleLoader<DirectoryModule>(
      open_directory_module, kDirectoryModuleApiVersion, "módulo do diretório de usuários");
  return *loader;
}

}  // namespace velmora::web
