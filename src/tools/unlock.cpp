#include "tools/unlock.h"

#include <string>

#include "platform/crypto.h"
#include "tools/pdf_upload.h"
#include "tools/whole_document.h"

namespace velmora::tools {

output::ToolOutcome remover_senha(output::ToolRequest& request, http::UploadedFile& upload,
                                  const std::string& password, const output::ToolLimits& limits) {
  Result<ReceivedPdf> received =
      receive_pdf(request, upload, limits, "Senha incorreta para este PDF.", password);
  if (!received) return received.error();
  ReceivedPdf& pdf = *received;
  if (!pdf.input.pdf->isEncrypted()) return output::refusal(kNotEncryptedText);
  if (!pdf.input.pdf->ownerPasswordMatched() && has_restrictions(*pdf.input.pdf)) {
    return output::refusal(
        "Este PDF tem restrições de uso, que só a senha do proprietário remove. Digite a senha do "
        "proprietário.");
  }

  std::filesystem::path result =
      request.work_path("desprotegido_" + random_hex_token(8) + "_" + pdf.safe_name);
  if (Status written = write_unlocked_pdf(pdf.input, result); !written) return written.error();
  return output::ToolResult{result, "desprotegido_" + pdf.safe_name};
}

Status write_unlocked_pdf(OpenedPdf& input, const std::filesystem::path& result) {
  return write_whole_document(input, result,
                              [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
}

bool has_restrictions(QPDF& pdf) {
  return !pdf.allowPrintHighRes() || !pdf.allowExtractAll() || !pdf.allowModifyAll();
}

}  // namespace velmora::tools
