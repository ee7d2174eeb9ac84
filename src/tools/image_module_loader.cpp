#include "tools/image_module_loader.h"

#include "host/module_loader.h"

namespace velmora::tools {
namespace {

host::ModuleLoader<ImageModule>& loader() {
  // Never destroyed: a preload may still be running when the program exits.
  static auto* loader =
      new host::ModuleLoader<ImageModule>(open_image_module, kImageModuleApiVersion,
                                          "módulo de imagens");
  return *loader;
}

}  // namespace

const ImageModule& required_image_module() { return loader().required(); }
void preload_image_module() { loader().preload(); }

}  // namespace velmora::tools
