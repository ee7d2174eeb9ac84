// The image tool's libvips code seen from the tool: a table of functions.
//
// On Linux the code is a module of its own (libvelmora-images), opened at run
// time, so that the program reaches its port without loading libvips and the
// libraries behind it; on Windows it is linked into the program. The module is
// always built with the program it ships with, so the table speaks C++; only
// its entry point has C linkage, for the look-up by name.
#pragma once

#include <string>

#include "host/module_export.h"
#include "tools/image_page.h"

namespace velmora::tools {

// Raised whenever the table below changes.
inline constexpr int kImageModuleApiVersion = 2;

struct ImageModule {
  // kImageModuleApiVersion of the build that made the module.
  int api_version = 0;
  // Starts libvips for the process. False with *error when it cannot start.
  // Any thread may call it any number of times.
  bool (*start)(std::string* error) = nullptr;
  // prepare_page of image_page.h: never throws, safe from several threads.
  PreparedPage (*prepare_page)(std::string content) = nullptr;
};

}  // namespace velmora::tools

// The module's table, which lives as long as the module.
extern "C" VELMORA_MODULE_EXPORT const velmora::tools::ImageModule* velmora_images_module();
