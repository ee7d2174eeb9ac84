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

// Readies the environment for the module's start. libvips sets VIPSHOME as
// it starts unless it is set already, and it starts on the preload's thread:
// a change of the environment while another thread reads it (the directory
// client, a request) can crash the process. Sets it, when unset, to the
// prefix libvips would take. Start-up only, before any other thread starts.
void prepare_image_module_environment();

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
