#include "tools/merge.h"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "platform/crypto.h"
#include "tools/merge_outline.h"
#include "tools/pdf_document.h"
#include "tools/result_name.h"
#include "util/safe_filename.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr output::ToolLimits kLimits{.min_files = 2, .max_files = 50};
constexpr std::string_view kResultName = "pdfs_juntados.pdf";

// The refusal that the page also gives before sending.
std::string too_few_files_text() {
  return "Selecione pelo menos " + std::to_string(kLimits.min_files) + " arquivos PDF.";
}

output::ToolOutcome juntar(output::ToolRequest& request) {
  http::Form& form = request.form();
  std::vector<http::UploadedFile*> uploads = form.files("pdfs");
  std::vector<std::string> order = form.fields("ordem[]");
  // Both bounds count every part sent, also those the form did not keep.
  const std::size_t sent = form.file_count("pdfs");
  if (sent < kLimits.min_files) {
    return output::refusal(too_few_files_text());
  }
  const Error too_many = output::refusal(
      "Muitos arquivos selecionados. Limite: " + std::to_string(kLimits.max_files) + " arquivos.");
  if (sent > kLimits.max_files) return too_many;

  // Uploads by their name as sent; of several with one name the last counts.
  std::map<std::string, http::UploadedFile*> arquivos_dict;
  for (http::UploadedFile* upload : uploads) arquivos_dict[upload->filename] = upload;

  std::vector<std::string> arquivos_ordenados = order;
  if (arquivos_ordenados.empty()) {
    for (http::UploadedFile* upload : uploads) arquivos_ordenados.push_back(upload->filename);
  }
  // An entry may name one upload again, and each entry saves and opens a file
  // of its own: the walk, not only the uploads, keeps to the limit.
  if (arquivos_ordenados.size() > kLimits.max_files) return too_many;

  // The files to merge, in the merge order, each saved under a name of its own.
  std::vector<const std::string*> entries;
  std::vector<std::size_t> walk_positions;  // of each of `entries`
  std::vector<std::filesystem::path> saved;
  // What the merge leaves out, by position in the walk.
  std::map<std::size_t, output::LeftOut> left_out;
  for (std::size_t position = 0; position < arquivos_ordenados.size(); ++position) {
    const std::string& entry = arquivos_ordenados[position];
    auto found = arquivos_dict.find(entry);
    if (found == arquivos_dict.end()) continue;
    if (!ends_with(lower_ascii(entry), ".pdf")) {
      left_out.emplace(position, output::LeftOut{entry, output::LeftOutReason::kNotAccepted});
      continue;
    }
    request.check_cancelled();
    Result<std::filesystem::path> path =
        request.save_upload(*found->second, "temp_", secure_filename(entry));
    if (!path) return path.error();
    entries.push_back(&entry);
    walk_positions.push_back(position);
    saved.push_back(std::move(*path));
  }
  // Reading the documents is independent, so they are read side by side;
  // only the copying into the merged document goes one by one.
  // Files locked with this password are merged as if they had none.
  Result<std::vector<OpenPdfResult>> read = open_pdfs(saved, form.field("senha_pdf").value_or(""));
  if (!read) return read.error();
  std::vector<OpenPdfResult>& opened = *read;

  std::shared_ptr<QPDF> merged = new_empty_pdf();
  // qpdf copies page contents only when the merged document is written, so
  // every source stays open until then.
  std::vector<std::shared_ptr<QPDF>> sources;
  std::vector<MergedFile> merged_files;  // each with the walk entry it came from
  std::vector<const std::string*> merged_entries;
  std::size_t arquivos_processados = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    request.check_cancelled();
    const std::string& entry = *entries[i];
    if (!opened[i]) {
      if (opened[i].encrypted()) {
        _safe_print("⚠️  PDF protegido ignorado: " + entry);
        left_out.emplace(walk_positions[i],
                         output::LeftOut{entry, output::LeftOutReason::kPassword});
      } else {
        _safe_print("⚠️  Erro ao processar " + entry + ": " + opened[i].error().text());
        left_out.emplace(walk_positions[i],
                         output::LeftOut{entry, output::LeftOutReason::kDamaged});
      }
      continue;
    }
    OpenedPdf& input = *opened[i];
    try {
      sources.push_back(input.pdf);
      std::vector<QPDFObjectHandle> copies =
          append_pages(*merged, *input.pdf, input.pages, FormFields::kKeep);
      merged_files.push_back(merged_file(bookmark_title(entry), *input.pdf, input.pages, copies));
      merged_entries.push_back(&entry);
      ++arquivos_processados;
      _safe_print("✅ Processado: " + entry);
    } catch (const std::exception& e) {
      _safe_print("⚠️  Erro ao processar " + entry + ": " + e.what());
      left_out.emplace(walk_positions[i], output::LeftOut{entry, output::LeftOutReason::kDamaged});
    }
  }

  if (arquivos_processados < kLimits.min_files) {
    return output::refusal("É necessário pelo menos " + std::to_string(kLimits.min_files) +
                           " PDFs válidos.");
  }
  for (const OutlineDamage& damage : add_merge_outline(*merged, merged_files)) {
    _safe_print("⚠️  Marcadores de " + *merged_entries[damage.file] +
                " ignorados: " + damage.reason);
  }
  request.check_cancelled();
  std::filesystem::path result = request.work_path("pdfs_juntados_" + random_hex_token(8) + ".pdf");
  if (Status written = write_pdf_file(*merged, result); !written) return written.error();
  output::ToolResult merged_result{result, result_name(form, kResultName)};
  for (auto& [position, file] : left_out) merged_result.left_out.push_back(std::move(file));
  return merged_result;
}

}  // namespace

output::ToolSpec merge_tool() {
  return output::ToolSpec{.endpoint = "juntar",
                          .page = "juntar.html",
                          .catch_all_prefix = "❌ Erro ao juntar PDFs: ",
                          .catch_all_message = "Erro ao processar arquivos.",
                          .run = juntar,
                          .file_field = "pdfs",
                          .limits = kLimits,
                          .page_refusals = {.too_few_files = too_few_files_text()},
                          .page_values = {{"nome_padrao", std::string(name_base(kResultName))}}};
}

}  // namespace velmora::tools
