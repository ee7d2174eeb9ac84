// The protect tool: one PDF and a password in, the same document back, whole,
// as a PDF that opens only with that password.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "output/tool_frame.h"
#include "tools/pdf_document.h"

namespace velmora::tools {

// The route `/proteger` as a unit of the tool frame.
output::ToolSpec protect_tool();

// The bytes of `password` that go into the PDF: its first 127 bytes. Readers
// (qpdf, MuPDF, pdf.js) use only the first 127 bytes of what is typed, cutting
// even inside a character, while the writer would take all of them: a longer
// password would lock the file for good. Cut the same way, the file opens with
// the password as typed.
std::string pdf_password(std::string_view password);

// Writes `input` at `result` with the standard security of PDF (R6, AES-256):
// `password` (as typed; pdf_password makes its bytes) opens it, and an owner
// password that is never kept gives nobody more. What is written is the
// document itself, with all it carries beside its pages (outline, form with
// its values, document information and metadata, page labels, names, viewer
// preferences, structure tree, optional content, attachments). A damaged
// document that qpdf opened but cannot write whole gives its pages alone,
// each with what it refers to, in a new document. Returns write_pdf_file's
// failure, and lets qpdf's exceptions pass; either way nothing is left at
// `result`.
Status write_protected_pdf(OpenedPdf& input, const std::filesystem::path& result,
                           std::string_view password);

}  // namespace velmora::tools
