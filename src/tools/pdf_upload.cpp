#include "tools/pdf_upload.h"

#include "util/safe_filename.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr std::string_view kPdfExtension = ".pdf";

}  // namespace

Result<ReceivedPdf> receive_pdf(output::ToolRequest& request, http::UploadedFile& upload,
                                const output::ToolLimits& limits, std::string_view encrypted,
                                std::string_view password) {
  // The name as uploaded tells a PDF: "合同.pdf" is one, whatever its safe
  // name keeps of it.
  if (!ends_with(lower_ascii(upload.filename), kPdfExtension)) {
    return output::refusal("Apenas arquivos PDF são aceitos.");
  }
  std::string safe_name = secure_filename(upload.filename);
  // A name of only punctuation keeps nothing but its ending ("pdf"); its
  // results still end in ".pdf".
  if (!ends_with(lower_ascii(safe_name), kPdfExtension)) {
    safe_name += upload.filename.substr(upload.filename.size() - kPdfExtension.size());
  }
  Result<std::uint64_t> size = request.measure(upload);
  if (!size) return size.error();
  if (*size > limits.max_bytes) {
    return output::refusal(
        "Arquivo muito grande. Limite: " + output::megabytes_text(limits.max_bytes) + "MB.");
  }

  Result<std::filesystem::path> saved = request.save_upload(upload, "input_", safe_name);
  if (!saved) return saved.error();
  OpenPdfResult input = open_pdf(*saved, password);
  if (input.encrypted()) {
    return output::refusal(std::string(encrypted));
  }
  // A damaged upload is answered by the tool's catch-all, with its text.
  if (!input) return input.error();
  return ReceivedPdf{std::move(safe_name), std::move(*saved), std::move(input).value()};
}

}  // namespace velmora::tools
