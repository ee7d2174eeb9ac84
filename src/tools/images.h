// The image tool: up to 100 uploaded images in, one PDF back with one page per
// image in upload order, images over 3000 pixels on a side scaled down first.
// Images are decoded straight from the uploads, several at a time.
#pragma once

#include "output/tool_frame.h"

namespace velmora::tools {

// The route `/imagens` as a unit of the tool frame.
output::ToolSpec images_tool();

}  // namespace velmora::tools
