#include "tools/unlock.h"

#include <string>

#include "platform/crypto.h"
#include "tools/pdf_upload.h"
#include "tools/whole_document.h"
#include "util/unicode_text.h"

namespace velmora::tools {

output::ToolOutcome remover_senha(output::ToolRequest& request, const output::ToolLimits& limits) {
  http::Form& form = request.form();
  http::UploadedFile* upload = form.file("pdf");
  if (upload == nullptr) return output::Refusal{"Nenhum arquivo selecionado."};
  // The password the file already has, as typed: other programs keep blanks
  // at its ends (open_pdf also tries it without them).
  const std::string password = form.field("senha").value_or("");
  if (upload->filename.empty() || trim_unicode(password).empty()) {
    return output::Refusal{"Arquivo e senha são obrigatórios."};
  }
  auto received = receive_pdf(request, *upload, limits, "Senha incorreta para este PDF.", password);
  if (auto* refusal = std::get_if<output::Refusal>(&received)) return *refusal;
  ReceivedPdf& pdf = std::get<ReceivedPdf>(received);
  if (!pdf.input.pdf->isEncrypted()) return output::Refusal{"Este PDF não tem senha."};
  if (!pdf.input.pdf->ownerPasswordMatched() && has_restrictions(*pdf.input.pdf)) {
    return output::Refusal{
        "Este PDF tem restrições de uso, que só a senha do proprietário remove. Digite a senha do "
        "proprietário."};
  }

  std::filesystem::path result =
      request.work_path("desprotegido_" + random_hex_token(8) + "_" + pdf.safe_name);
  write_unlocked_pdf(pdf.input, result);
  return output::ToolResult{result, "desprotegido_" + pdf.safe_name};
}

void write_unlocked_pdf(OpenedPdf& input, const std::filesystem::path& result) {
  write_whole_document(input, result,
                       [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
}

bool has_restrictions(QPDF& pdf) {
  return !pdf.allowPrintHighRes() || !pdf.allowExtractAll() || !pdf.allowModifyAll();
}

}  // namespace velmora::tools
