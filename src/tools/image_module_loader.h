// The image module (modules/images/image_module.h) as the image tool takes
// it: opened beside the program on Linux, linked in on Windows.
#pragma once

#include <string_view>

#include "host/program_module.h"
#include "modules/images/image_module.h"

namespace velmora::tools {

// The platform's way to the table, unchecked (see host::ModuleLoader): the
// module beside the program on Linux, the code linked in on Windows.
Result<const ImageModule*> open_image_module(std::string_view what);

// The module, with libvips started at its load. main starts a preload once
// the server is up, so that the first request of the image tool normally
// finds it loaded; the tool takes it with get(), and a module that cannot be
// had fails the request with that reason.
inline host::ModuleLoader<ImageModule>& image_module() {
  static auto* loader = new host::ModuleLoader<ImageModule>(
      open_image_module, kImageModuleApiVersion, "módulo de imagens");
  return *loader;
}

}  // namespace velmora::tools
