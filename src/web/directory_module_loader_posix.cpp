/*
 * Opens the client's module and takes its table from the exported function, handing `error` on for
 * failures.
 */
#include "host/program_module.h"
#include "web/directory_module_loader.h"

namespace velmora::web {

const DirectoryModule* open_directory_module(std::string* error) {
  return host::open_program_module_table<DirectoryModule>(
      "velmora-directory", "velmora_directory_module", "módulo do diretório de usuários", error);
}

}  // namespace velmora::web
