// The image module's table: the image tool's libvips code as the program sees
// it (see modules/module_table.h), libvelmora-images on Linux. The program
// takes it through tools/image_module_loader.h.
#pragma once

#include "modules/images/image_page.h"
#include "modules/module_table.h"
#include "util/result.h"

namespace velmora::tools {

// Raised whenever the table below changes.
inline constexpr int kImageModuleApiVersion = 5;

struct ImageModule {
  // kImageModuleApiVersion of the build that made the module.
  int api_version = 0;
  // Starts libvips for the process; a kSystem error when it cannot start.
  // Any thread may call it any number of times.
  Status (*start)() = nullptr;
  // prepare_page of image_page.h: never throws, safe from several threads.
  PreparedPage (*prepare_page)(std::string content) = nullptr;
};

}  // namespace velmora::tools

// The module's table, which lives as long as the module.
extern "C" VELMORA_MODULE_EXPORT const velmora::tools::ImageModule* velmora_images_module();
