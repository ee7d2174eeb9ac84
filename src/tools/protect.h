// The protect tool: one PDF and a password in, the same document back, whole,
// as a PDF that opens only with that password, with what it forbids chosen on
// the page; or, with `acao` "remover", a locked PDF and its password in and
// the document back unlocked (unlock.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "output/tool_frame.h"
#include "tools/pdf_document.h"
#include "tools/pdf_password.h"
#include "tools/pdf_restrictions.h"

namespace velmora::tools {

// The route `/proteger` as a unit of the tool frame.
output::ToolSpec protect_tool();

// Writes `input` at `result` with the standard security of PDF (R6, AES-256):
// `password` (as typed; pdf_password makes its bytes) opens it, with
// `restrictions` forbidden (nothing unless told), and an owner password that
// is never kept gives nobody more. What is written is the document itself,
// with all it carries beside its pages (write_whole_document). Fails as
// write_whole_document does, leaving nothing at `result`.
Status write_protected_pdf(OpenedPdf& input, const std::filesystem::path& result,
                           std::string_view password, const Restrictions& restrictions = {});

}  // namespace velmora::tools
