#include "tools/split.h"

#include <cstdint>

#include "tools/pdf_upload.h"
#include "tools/split_archive.h"
#include "util/random_token.h"

namespace velmora::tools {
namespace {

constexpr std::uint64_t kMaxUploadBytes = 104857600;
constexpr std::size_t kMaxPages = 500;

output::ToolOutcome separar(output::ToolRequest& request) {
  http::UploadedFile* upload = request.form().file("pdf");
  if (upload == nullptr || upload->filename.empty()) {
    return output::Refusal{"Nenhum arquivo selecionado."};
  }
  auto received = receive_pdf(request, *upload,
                              {kMaxUploadBytes, "Arquivo muito grande. Limite: 100MB.",
                               "PDF está protegido por senha. Desproteja primeiro."});
  if (auto* refusal = std::get_if<output::Refusal>(&received)) return *refusal;
  ReceivedPdf& pdf = std::get<ReceivedPdf>(received);
  if (pdf.input.pages.size() > kMaxPages) {
    return output::Refusal{"PDF com muitas páginas. Limite: 500 páginas."};
  }

  std::string base_name = split_base_name(pdf.safe_name);
  std::filesystem::path archive =
      request.work_path("paginas_" + base_name + "_" + random_hex_token(4) + ".zip");
  write_page_archive(pdf.input, pdf.saved, archive);
  return output::ToolResult{archive, "paginas_" + base_name + ".zip"};
}

}  // namespace

std::string split_base_name(std::string_view safe_name) {
  static constexpr std::string_view kExtension = ".pdf";
  std::string base;
  std::size_t start = 0;
  for (std::size_t found; (found = safe_name.find(kExtension, start)) != std::string_view::npos;
       start = found + kExtension.size()) {
    base.append(safe_name.substr(start, found - start));
  }
  base.append(safe_name.substr(start));
  return base;
}

output::ToolSpec split_tool() {
  return output::ToolSpec{"separar", "separar.html", "❌ Erro ao separar PDF: ",
                          "Erro ao processar arquivo. Verifique se é um PDF válido.", separar,
                          {{{"pdf", 1}}}};
}

}  // namespace velmora::tools
