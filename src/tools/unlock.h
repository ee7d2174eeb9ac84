// Taking the password off a PDF: the protect tool's `acao` "remover".
#pragma once

#include <filesystem>
#include <qpdf/QPDF.hh>
#include <string>

#include "output/tool_frame.h"
#include "tools/pdf_document.h"
#include "util/result.h"

namespace velmora::tools {

// The refusal of a file that has no password to remove, which the page also
// warns of once it has read the file.
inline constexpr char kNotEncryptedText[] = "Este PDF não tem senha.";

// The steps of `/proteger` with `acao` "remover", once the protect tool has
// found a chosen file and a password that is not blank, as protecting needs
// them: `upload` (the PDF, at most `limits.max_bytes`) and `password`, the
// field `senha` as typed, in; the same document back unlocked as
// "desprotegido_" + its safe name. Refuses, in order: the name and size tests
// of receive_pdf, a password that does not open the file ("Senha incorreta
// para este PDF."), a file that is not locked ("Este PDF não tem senha.") and
// a file that restricts its use and was opened with its user password only,
// since only its owner password lifts restrictions. Fails as receive_pdf and
// write_unlocked_pdf do.
output::ToolOutcome remover_senha(output::ToolRequest& request, http::UploadedFile& upload,
                                  const std::string& password, const output::ToolLimits& limits);

// Writes `input`, opened with its password, at `result` without encryption and
// with all it carries (write_whole_document). Fails as write_whole_document
// does, leaving nothing at `result`.
Status write_unlocked_pdf(OpenedPdf& input, const std::filesystem::path& result);

// Whether `pdf`, an encrypted document that was opened, forbids printing,
// copying or changes of any kind to whoever opens it with its user password.
bool has_restrictions(QPDF& pdf);

}  // namespace velmora::tools
