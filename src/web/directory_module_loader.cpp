#include "web/directory_module_loader.h"

#include "host/module_loader.h"

namespace velmora::web {
namespace {

host::ModuleLoader<DirectoryModule>& loader() {
  // Never destroyed: a preload may still be running when the program exits.
  static auto* loader = new host::ModuleLoader<DirectoryModule>(
      open_directory_module, kDirectoryModuleApiVersion, "módulo do diretório de usuários");
  return *loader;
}

}  // namespace

const DirectoryModule* directory_module(std::string* error) { return loader().get(error); }
void preload_directory_module() { loader().preload(); }

}  // namespace velmora::web
