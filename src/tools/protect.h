// The protect tool: one PDF and a password in, the same pages back as a new
// PDF that opens only with that password.
#pragma once

#include <string>
#include <string_view>

#include "output/tool_frame.h"

namespace velmora::tools {

// The route `/proteger` as a unit of the tool frame.
output::ToolSpec protect_tool();

// The bytes of `password` that go into the PDF: its first 127 bytes. Readers
// (qpdf, MuPDF, pdf.js) use only the first 127 bytes of what is typed, cutting
// even inside a character, while the writer would take all of them: a longer
// password would lock the file for good. Cut the same way, the file opens with
// the password as typed.
std::string pdf_password(std::string_view password);

}  // namespace velmora::tools
