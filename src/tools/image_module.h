// The image tool's libvips code seen from the tool: a module of the program
// (see host/program_module.h), libvelmora-images on Linux.
#pragma once

#include "host/program_module.h"
#include "tools/image_page.h"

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

// The module's table, which lives as long as the module.
extern "C" VELMORA_MODULE_EXPORT const velmora::tools::ImageModule* velmora_images_module();
