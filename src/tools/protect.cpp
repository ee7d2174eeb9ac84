#include "tools/protect.h"

#include <cstdint>
#include <optional>
#include <qpdf/QPDFWriter.hh>

#include "platform/crypto.h"
#include "tools/pdf_document.h"
#include "tools/pdf_upload.h"
#include "tools/unlock.h"
#include "tools/whole_document.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr output::ToolLimits kLimits{.max_bytes = 52428800, .min_password_chars = 4};

// The refusals that the page also gives before sending.
constexpr char kNoFile[] = "Nenhum arquivo selecionado.";
constexpr char kNoFileOrPassword[] = "Arquivo e senha são obrigatórios.";
// The refusal that the page warns of once it has read the file.
constexpr char kEncrypted[] = "PDF já está protegido por senha.";

std::string short_password_text() {
  return "Senha deve ter pelo menos " + std::to_string(kLimits.min_password_chars) + " caracteres.";
}

output::ToolOutcome proteger(output::ToolRequest& request) {
  http::Form& form = request.form();
  const std::optional<std::string> acao = form.field("acao");
  const bool remove = acao == "remover";
  if (acao && !remove && *acao != "proteger") {
    return output::refusal("Escolha entre proteger o PDF e remover a senha dele.");
  }
  // Both actions need a file and a password, and refuse alike without them.
  http::UploadedFile* upload = form.file("pdf");
  if (upload == nullptr) return output::refusal(kNoFile);
  const std::string typed = form.field("senha").value_or("");
  std::string password = trim_unicode(typed);
  if (upload->filename.empty() || password.empty()) {
    return output::refusal(kNoFileOrPassword);
  }
  // The password a file already has is tried as typed too: other programs
  // keep blanks at its ends (open_pdf also tries it without them).
  if (remove) return remover_senha(request, *upload, typed, kLimits);
  if (count_code_points(password) < kLimits.min_password_chars) {
    return output::refusal(short_password_text());
  }
  Result<ReceivedPdf> received = receive_pdf(request, *upload, kLimits, kEncrypted);
  if (!received) return received.error();
  ReceivedPdf& pdf = *received;
  Result<Restrictions> restrictions = restrictions_from(form.fields("restringir[]"));
  if (!restrictions) return restrictions.error();
  request.check_cancelled();

  std::filesystem::path result =
      request.work_path("protegido_" + random_hex_token(8) + "_" + pdf.safe_name);
  if (Status written = write_protected_pdf(pdf.input, result, password, *restrictions); !written) {
    return written.error();
  }
  return output::ToolResult{result, "protegido_" + pdf.safe_name};
}

}  // namespace

Status write_protected_pdf(OpenedPdf& input, const std::filesystem::path& result,
                           std::string_view password, const Restrictions& restrictions) {
  const std::string user_password = pdf_password(password);
  // An empty owner password would let readers open the file without any
  // password; a random one that is never kept gives nobody more rights than
  // the user password does, so restrictions stay where they are.
  const std::string owner_password = random_hex_token(32);
  const auto encrypt = [&](QPDFWriter& writer) {
    const bool may_edit = !restrictions.edit;
    // Reading aloud and filling in the form's fields stay allowed.
    writer.setR6EncryptionParameters(user_password.c_str(), owner_password.c_str(), true,
                                     !restrictions.copy, may_edit, may_edit, true, may_edit,
                                     restrictions.print ? qpdf_r3p_none : qpdf_r3p_full, true);
  };
  return write_whole_document(input, result, encrypt);
}

output::ToolSpec protect_tool() {
  return output::ToolSpec{
      .endpoint = "proteger",
      .page = "proteger.html",
      .catch_all_prefix = "❌ Erro ao proteger PDF: ",
      .catch_all_message = "Erro ao processar arquivo. Verifique se é um PDF válido.",
      .run = proteger,
      .file_field = "pdf",
      .limits = kLimits,
      .page_refusals = {.too_few_files = kNoFile,
                        .no_password = kNoFileOrPassword,
                        .short_password = short_password_text(),
                        .encrypted = kEncrypted,
                        .not_encrypted = kNotEncryptedText}};
}

}  // namespace velmora::tools
