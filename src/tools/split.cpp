/*
 * Serves the split request: receives the uploaded PDF, plans which pages go into which member, and
 * writes the members into one ZIP archive. Each step runs only if the one before it succeeded;
 * otherwise its refusal or error becomes the outcome. The tool's description shares its limits and
 * refusal texts with the handler, so the page and the server agree.
 */
#include "tools/split.h"

#include <cstdint>

#include "host/folders.h"
#include "host/work_files.h"
#include "platform/crypto.h"
#include "tools/pdf_upload.h"
#include "tools/split_archive.h"
#include "tools/split_plan.h"

namespace velmora::tools {
namespace {

// 104857600 bytes are 100 MiB.
constexpr output::ToolLimits kLimits{.max_bytes = 104857600, .max_pages = 500};
// The refusal that the page also gives before sending.
constexpr char kNoFile[] = "Nenhum arquivo selecionado.";
// The refusals that the page warns of once it has read the file.
constexpr char kEncrypted[] = "PDF está protegido por senha. Desproteja primeiro.";

std::string too_many_pages_text() {
  return "PDF com muitas páginas. Limite: " + std::to_string(kLimits.max_pages) + " páginas.";
}

output::ToolOutcome separar(output::ToolRequest& request) {
  http::Form& form = request.form();
  http::UploadedFile* upload = form.file("pdf");
  if (upload == nullptr || upload->filename.empty()) {
    return output::refusal(kNoFile);
  }
  // A file locked with this password is split as if it had none.
  const std::string password = form.field("senha_pdf").value_or("");
  Result<ReceivedPdf> received = receive_pdf(request, *upload, kLimits, kEncrypted, password);
  if (!received) return received.error();
  ReceivedPdf& pdf = *received;
  // The limit itself is allowed: 500 pages pass, 501 are refused, before any plan is made.
  if (pdf.input.pages.size() > kLimits.max_pages) {
    return output::refusal(too_many_pages_text());
  }
  Result<std::vector<SplitMember>> members = plan_split(form, pdf.input, kLimits.max_pages);
  if (!members) return members.error();

  // Last stop for a cancelled request before the costly writing starts.
  request.check_cancelled();
  std::string base_name = split_base_name(pdf.safe_name);
  // The random token keeps requests for files of the same name apart on disk; the name given to
  // the user below leaves it out.
  std::filesystem::path archive =
      request.work_path(host::unused_work_name(host::UPLOAD_FOLDER(), "paginas_" + base_name + "_",
                                               ".zip", [] { return random_hex_token(4); }));
  // The password goes along because the archive's worker threads open the saved file again for
  // themselves.
  if (Status written = write_page_archive(pdf.input, pdf.saved, archive, *members, password);
      !written) {
    return written.error();
  }
  return output::ToolResult{archive, "paginas_" + base_name + ".zip"};
}

}  // namespace

std::string split_base_name(std::string_view safe_name) {
  static constexpr std::string_view kExtension = ".pdf";
  std::string base;
  std::size_t start = 0;
  // For "ata.pdf_final.pdf" the loop appends "ata", then "_final", and ends with `start` at 17,
  // the length, where the substr below gives an empty tail.
  for (std::size_t found; (found = safe_name.find(kExtension, start)) != std::string_view::npos;
       start = found + kExtension.size()) {
    base.append(safe_name.substr(start, found - start));
  }
  base.append(safe_name.substr(start));
  return base;
}

output::ToolSpec split_tool() {
  return output::ToolSpec{
      .endpoint = "separar",
      .page = "separar.html",
      .catch_all_prefix = "❌ Erro ao separar PDF: ",
      .catch_all_message = "Erro ao processar arquivo. Verifique se é um PDF válido.",
      .run = separar,
      .file_field = "pdf",
      .limits = kLimits,
      .page_refusals = {.too_few_files = kNoFile,
                        .encrypted = kEncrypted,
                        .too_many_pages = too_many_pages_text()},
      .page_values = {{"cada_min", std::to_string(kMinEvery)},
                      {"cada_max", std::to_string(kLimits.max_pages)}}};
}

}  // namespace velmora::tools
