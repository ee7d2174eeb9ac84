#include "tools/unlock.h"

#include <string>

#include "platform/crypto.h"
#include "tools/pdf_upload.h"
#include "tools/whole_document.h"

namespace velmora::tools {

output::ToolOutcome remover_senha(output::ToolRequest& request, http::UploadedFile& upload,
                                  const std::string& password, const output::ToolLimits& limits) {
  auto received = receive_pdf(request, upload, limits, "Senha incorreta para este PDF.", password);
  if (auto* refusal = std::get_if<output::Refusal>(&received)) return *refusal;
  ReceivedPdf& pdf = std::get<ReceivedPdf>(received);
  if (!pdf.input.pdf->isEncrypted()) return output::Refusal{kNotEncryptedText};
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
