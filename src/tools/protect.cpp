/*
 * Turns an uploaded PDF into a copy that needs a password to open. The form is checked first, then
 * receive_pdf saves and opens the upload, its pages are appended to a new document, and that
 * document is written encrypted. The tool's frame reaches all this through the spec that
 * protect_tool returns.
 */
#include "tools/protect.h"

#include <cstdint>
#include <qpdf/QPDFWriter.hh>

#include "platform/crypto.h"
#include "tools/pdf_document.h"
#include "tools/pdf_upload.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr output::ToolLimits kLimits{.max_bytes = 52428800};
// Counted in code points, while the upper bound below is in bytes.
constexpr std::size_t kMinPasswordChars = 4;
constexpr std::size_t kMaxPdfPasswordBytes = 127;

output::ToolOutcome proteger(output::ToolRequest& request) {
  http::Form& form = request.form();
  http::UploadedFile* upload = form.file("pdf");
  if (upload == nullptr) return output::Refusal{"Nenhum arquivo selecionado."};

  // Trimming comes before the tests, so a password of spaces alone counts as missing.
  std::string password = trim_unicode(form.field("senha").value_or(""));
  if (upload->filename.empty() || password.empty()) {
    return output::Refusal{"Arquivo e senha são obrigatórios."};
  }
  if (count_code_points(password) < kMinPasswordChars) {
    return output::Refusal{"Senha deve ter pelo menos 4 caracteres."};
  }
  auto received = receive_pdf(request, *upload, kLimits, "PDF já está protegido por senha.");
  if (auto* refusal = std::get_if<output::Refusal>(&received)) return *refusal;
  // This refers into received, which has to stay alive and unmoved until the result is returned.
  ReceivedPdf& pdf = std::get<ReceivedPdf>(received);

  std::shared_ptr<QPDF> protected_pdf = new_empty_pdf();
  append_pages(*protected_pdf, *pdf.input.pdf, pdf.input.pages, FormFields::kDrop);

  // The random token is only in the name on disk; the name returned with the result leaves it out.
  std::filesystem::path result =
      request.work_path("protegido_" + random_hex_token(8) + "_" + pdf.safe_name);
  std::string user_password = pdf_password(password);
  // An empty owner password would let readers open the file without any
  // password; a random one that is never kept gives nobody more rights than
  // the user password does.
  std::string owner_password = random_hex_token(32);
  write_pdf_file(*protected_pdf, result, [&](QPDFWriter& writer) {
    // The six flags before the print setting grant every permission, and the last one encrypts the
    // metadata as well.
    writer.setR6EncryptionParameters(user_password.c_str(), owner_password.c_str(), true, true,
                                     true, true, true, true, qpdf_r3p_full, true);
  });
  return output::ToolResult{result, "protegido_" + pdf.safe_name};
}

}  // namespace

// Revision 6 encryption uses at most 127 bytes of a password; a shorter one comes back whole.
std::string pdf_password(std::string_view password) {
  return std::string(password.substr(0, kMaxPdfPasswordBytes));
}

output::ToolSpec protect_tool() {
  return output::ToolSpec{
      .endpoint = "proteger",
      .page = "proteger.html",
      .catch_all_prefix = "❌ Erro ao proteger PDF: ",
      .catch_all_message = "Erro ao processar arquivo. Verifique se é um PDF válido.",
      .run = proteger,
      .file_field = "pdf",
      .limits = kLimits};
}

}  // namespace velmora::tools
