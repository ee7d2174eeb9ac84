/*
 * Gets the image module's table by module and exported function name, passing `what` through
 * unchanged.
 */
#include "tools/image_module_loader.h"

namespace velmora::tools {

Result<const ImageModule*> open_image_module(std::string_view what) {
  return host::open_program_module_table<ImageModule>("velmora-images", "velmora_images_module",
                                                      what);
}

}  // namespace velmora::tools
