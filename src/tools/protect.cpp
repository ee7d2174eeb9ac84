#include "tools/protect.h"

#include <cstdint>
#include <exception>
#include <new>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vector>

#include "platform/crypto.h"
#include "tools/pdf_document.h"
#include "tools/pdf_upload.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr output::ToolLimits kLimits{.max_bytes = 52428800, .min_password_chars = 4};
constexpr std::size_t kMaxPdfPasswordBytes = 127;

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
  http::UploadedFile* upload = form.file("pdf");
  if (upload == nullptr) return output::Refusal{kNoFile};

  std::string password = trim_unicode(form.field("senha").value_or(""));
  if (upload->filename.empty() || password.empty()) {
    return output::Refusal{kNoFileOrPassword};
  }
  if (count_code_points(password) < kLimits.min_password_chars) {
    return output::Refusal{short_password_text()};
  }
  auto received = receive_pdf(request, *upload, kLimits, kEncrypted);
  if (auto* refusal = std::get_if<output::Refusal>(&received)) return *refusal;
  ReceivedPdf& pdf = std::get<ReceivedPdf>(received);
  request.check_cancelled();

  std::filesystem::path result =
      request.work_path("protegido_" + random_hex_token(8) + "_" + pdf.safe_name);
  write_protected_pdf(pdf.input, result, password);
  return output::ToolResult{result, "protegido_" + pdf.safe_name};
}

// Puts `pages` (those of `pdf`, in order) under one page tree node of their
// own, each with the attributes it inherited. The tree of a damaged file (a
// page listed twice, a count of two billion) is then written as the list
// qpdf read from it, the pages every viewer shows; the tree's old nodes are
// left behind, and objects that nothing refers to are not written.
void rebuild_page_tree(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages) {
  QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
  QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (const QPDFPageObjectHelper& page : pages) {
    QPDFObjectHandle object = page.getObjectHandle();
    object.replaceKey("/Parent", tree);
    kids.appendItem(object);
  }
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  pdf.getRoot().replaceKey("/Pages", tree);
}

}  // namespace

std::string pdf_password(std::string_view password) {
  return std::string(password.substr(0, kMaxPdfPasswordBytes));
}

void write_protected_pdf(OpenedPdf& input, const std::filesystem::path& result,
                         std::string_view password) {
  const std::string user_password = pdf_password(password);
  // An empty owner password would let readers open the file without any
  // password; a random one that is never kept gives nobody more rights than
  // the user password does.
  const std::string owner_password = random_hex_token(32);
  const auto encrypt = [&](QPDFWriter& writer) {
    writer.setR6EncryptionParameters(user_password.c_str(), owner_password.c_str(), true, true,
                                     true, true, true, true, qpdf_r3p_full, true);
  };
  try {
    rebuild_page_tree(*input.pdf, input.pages);
    write_pdf_file(*input.pdf, result, encrypt);
    return;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A sound document that cannot be written fails the same way again;
    // one that qpdf had to repair, or whose objects it could not read while
    // writing, may hold damage outside its pages.
    if (!input.pdf->anyWarnings()) throw;
  }
  std::shared_ptr<QPDF> pages_only = new_empty_pdf();
  append_pages(*pages_only, *input.pdf, input.pages, FormFields::kDrop);
  write_pdf_file(*pages_only, result, encrypt);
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
                        .encrypted = kEncrypted}};
}

}  // namespace velmora::tools
