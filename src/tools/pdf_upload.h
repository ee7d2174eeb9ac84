// The steps that the protect and split tools share for their one uploaded
// PDF: the name test, the size limit, saving it and opening it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "output/tool_frame.h"
#include "tools/pdf_document.h"

namespace velmora::tools {

struct ReceivedPdf {
  std::string safe_name;        // of the upload's client-side name; ends in ".pdf", any case
  std::filesystem::path saved;  // the saved upload, "input_" + token + "_" + safe_name
  OpenedPdf input;
};

// In order: refuses an upload whose client-side name does not end in ".pdf"
// (any letter case), then one over `limits.max_bytes` ("Arquivo muito grande.
// Limite: 50MB."); saves it; opens it (with `password`, as typed, when there
// is one: see open_pdf) and refuses it with `encrypted` when it is encrypted
// and does not open with that password (output::refusal). Fails with
// open_pdf's error when the saved file is not a usable PDF, and with the
// failure to measure or save it.
Result<ReceivedPdf> receive_pdf(output::ToolRequest& request, http::UploadedFile& upload,
                                const output::ToolLimits& limits, std::string_view encrypted,
                                std::string_view password = {});

}  // namespace velmora::tools
