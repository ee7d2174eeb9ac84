// The merge tool: 2 to 50 PDFs in, one PDF with all their pages back, file
// after file in the order chosen on the page.
#pragma once

#include "output/tool_frame.h"

namespace velmora::tools {

// The route `/juntar` as a unit of the tool frame.
output::ToolSpec merge_tool();

}  // namespace velmora::tools
