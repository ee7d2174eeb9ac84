// The user directory's HTTPS client seen from the sign-in: a table of
// functions.
//
// On Linux the client is a module of its own (libvelmora-directory), opened at
// run time, so that the program reaches its port without loading libcurl and
// the libraries behind it; on Windows it is linked into the program. As with
// the image module, the table speaks C++ and only its entry point has C
// linkage.
#pragma once

#include <string>

#include "host/module_export.h"
#include "web/directory_fetch.h"

namespace velmora::web {

// Raised whenever the table below changes.
inline constexpr int kDirectoryModuleApiVersion = 2;

struct DirectoryModule {
  // kDirectoryModuleApiVersion of the build that made the module.
  int api_version = 0;
  // start_https_client of directory_fetch.h.
  bool (*start)(std::string* error) = nullptr;
  // fetch_directory of directory_fetch.h: never throws, safe from several threads.
  Result<DirectoryResponse> (*fetch)(const std::string& url, const std::string& ca_file) = nullptr;
};

}  // namespace velmora::web

// The module's table, which lives as long as the module.
extern "C" VELMORA_MODULE_EXPORT const velmora::web::DirectoryModule* velmora_directory_module();
