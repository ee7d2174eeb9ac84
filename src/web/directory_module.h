// The user directory's HTTPS client seen from the sign-in: a module of the
// program (see host/program_module.h), libvelmora-directory on Linux.
#pragma once

#include <string>

#include "host/program_module.h"
#include "web/directory_fetch.h"

namespace velmora::web {

// Raised whenever the table below changes.
inline constexpr int kDirectoryModuleApiVersion = 3;

struct DirectoryModule {
  // kDirectoryModuleApiVersion of the build that made the module.
  int api_version = 0;
  // start_https_client of directory_fetch.h.
  Status (*start)() = nullptr;
  // fetch_directory of directory_fetch.h: never throws, safe from several threads.
  Result<DirectoryResponse> (*fetch)(const std::string& url, const std::string& ca_file) = nullptr;
};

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

// The module's table, which lives as long as the module.
extern "C" VELMORA_MODULE_EXPORT const velmora::web::DirectoryModule* velmora_directory_module();
