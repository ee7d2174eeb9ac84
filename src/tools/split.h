// The split tool: one PDF in, its pages back as PDFs of their own (one page
// each, or ranges, runs of N pages or bookmarks), all of them in one ZIP
// archive.
#pragma once

#include <string>
#include <string_view>

#include "output/tool_frame.h"

namespace velmora::tools {

// The route `/separar` as a unit of the tool frame.
output::ToolSpec split_tool();

// The base of the archive's names: `safe_name` with every occurrence of the
// exact text ".pdf" taken out (ata.pdf_final.pdf -> ata_final; Relatorio.PDF
// stays as it is).
std::string split_base_name(std::string_view safe_name);

}  // namespace velmora::tools
