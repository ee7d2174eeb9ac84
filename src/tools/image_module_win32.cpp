#include "tools/image_module.h"

namespace velmora::tools {

// The C runtime of Windows reads and changes the environment under a lock
// of its own.
void prepare_image_module_environment() {}

// The Windows program is one file: the image code is linked in.
Result<const ImageModule*> open_image_module(std::string_view) { return velmora_images_module(); }

}  // namespace velmora::tools
