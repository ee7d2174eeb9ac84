#include <cstdlib>

#include "tools/image_module.h"

// The prefix of the libvips the build found; set by the build.
#ifndef VELMORA_VIPS_PREFIX
#define VELMORA_VIPS_PREFIX "/usr"
#endif

namespace velmora::tools {

void prepare_image_module_environment() { ::setenv("VIPSHOME", VELMORA_VIPS_PREFIX, 0); }

Result<const ImageModule*> open_image_module(std::string_view what) {
  return host::open_program_module_table<ImageModule>("velmora-images", "velmora_images_module",
                                                      what);
}

}  // namespace velmora::tools
