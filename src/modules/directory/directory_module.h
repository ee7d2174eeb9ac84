// The directory module's table: the user directory's HTTPS client as the
// sign-in sees it (see modules/module_table.h), libvelmora-directory on Linux.
// The program takes it through web/directory_module_loader.h.
#pragma once

#include <string>

#include "modules/directory/directory_fetch.h"
#include "modules/module_table.h"
#include "util/result.h"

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

}  // namespace velmora::web

// The module's table, which lives as long as the module.
extern "C" VELMORA_MODULE_EXPORT const velmora::web::DirectoryModule* velmora_directory_module();
