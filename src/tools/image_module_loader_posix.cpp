/*
 * Gets the image module's table from the host's module opener, which is also handed the caller's
 * error string.
 */
#include "host/program_module.h"
#include "tools/image_module_loader.h"

namespace velmora::tools {

const ImageModule* open_image_module(std::string* error) {
  return host::open_program_module_table<ImageModule>("velmora-images", "velmora_images_module",
                                                      "módulo de imagens", error);
}

}  // namespace velmora::tools
