// The image tool's module, loaded once for the whole process.
#pragma once

#include <string>

#include "tools/image_module.h"

namespace velmora::tools {

// The module with libvips started, loaded at the first call (see
// host/module_loader.h); std::runtime_error with the reason when the module
// cannot be loaded, is of another build or cannot start libvips: for a tool
// request, whose catch-all answers the failure.
const ImageModule& required_image_module();

// Loads the module on a thread of its own and returns at once, so that the
// first request of the image tool normally finds it loaded.
void preload_image_module();

// The platform's way to the table, unchecked: the module opened beside the
// program, or the code linked into it. nullptr with *error when there is none.
// Called once, by the first required_image_module() or preload.
const ImageModule* open_image_module(std::string* error);

}  // namespace velmora::tools
