#include "tools/images.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "modules/images/image_page.h"
#include "platform/crypto.h"
#include "platform/usable_cpus.h"
#include "tools/image_module_loader.h"
#include "tools/image_pdf_writer.h"
#include "tools/result_name.h"
#include "util/parallel.h"
#include "util/safe_filename.h"
#include "util/unicode_text.h"

namespace velmora::tools {
namespace {

constexpr output::ToolLimits kLimits{.max_bytes = 20971520, .max_files = 100};
constexpr std::string_view kResultName = "imagens_convertidas.pdf";
constexpr std::array<std::string_view, 6> formatos_aceitos = {".jpg", ".jpeg", ".png",
                                                              ".bmp", ".tiff", ".webp"};
// The refusal that the page also gives before sending.
constexpr char kNoImage[] = "Nenhuma imagem selecionada.";

// The text from the last dot to the end, in lower case; empty without a dot.
std::string ending_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower_ascii(name.substr(dot));
}

// One upload on its way: passed over by its name or size, or decoded.
struct Slot {
  std::string name;                      // the safe file name, for its console line
  std::string uploaded_name;             // as uploaded, for the page
  http::UploadedFile* upload = nullptr;  // set while it still has to be decoded
  std::string warning;                   // the line of an upload passed over unread
  output::LeftOutReason passed_over = output::LeftOutReason::kNotAccepted;  // with the warning
  PreparedPage prepared;
};

// Decodes the slots that have an upload on up to worker_threads() threads,
// and calls `report` for every slot in upload order, each as soon as it and
// all before it are done, so console lines keep the upload order. A failure
// outside the per-image handling (reading the upload) is returned once the
// slots before it are reported; no slot after it is reported, or decoded
// once it is known.
template <typename Report>
Status prepare_in_parallel(const ImageModule& module, std::vector<Slot>& slots, Report report) {
  std::atomic<std::size_t> first_failed{slots.size()};
  Status outcome;
  ordered_parallel_map(
      worker_threads(), slots.size(),
      [&](std::size_t i) -> Result<PreparedPage> {
        if (!slots[i].upload || i > first_failed) return PreparedPage{};
        Result<std::string> content = slots[i].upload->content.read_all();
        if (!content) {
          for (std::size_t seen = first_failed; i < seen;) {
            if (first_failed.compare_exchange_weak(seen, i)) break;
          }
          return content.error();
        }
        // The content is released as soon as its page is made, or becomes
        // the page's data.
        return module.prepare_page(std::move(*content));
      },
      [&](std::size_t i, Result<PreparedPage> prepared) {
        if (!outcome.ok()) return;
        if (!prepared) {
          outcome = prepared.error();
          return;
        }
        if (slots[i].upload) slots[i].prepared = std::move(*prepared);
        report(slots[i]);
      });
  return outcome;
}

output::ToolOutcome imagens(output::ToolRequest& request) {
  http::Form& form = request.form();
  std::vector<http::UploadedFile*> uploads = form.files("imagens");
  // Both bounds count every part sent, also those the form did not keep.
  const std::size_t sent = form.file_count("imagens");
  if (sent == 0) return output::refusal(kNoImage);
  if (sent > kLimits.max_files) {
    return output::refusal(
        "Muitas imagens selecionadas. Limite: " + std::to_string(kLimits.max_files) + " imagens.");
  }
  Result<PageFormat> format = page_format_from(form);
  if (!format) return format.error();
  const Result<const ImageModule*>& module = image_module().get();
  if (!module) return module.error();

  std::vector<Slot> slots;
  for (http::UploadedFile* upload : uploads) {
    if (upload->filename.empty()) continue;
    Slot slot;
    slot.name = secure_filename(upload->filename);
    slot.uploaded_name = upload->filename;
    // The ending as uploaded: "照片.jpg" is a JPEG, whatever its safe name keeps.
    const std::string ending = ending_of(upload->filename);
    if (std::find(formatos_aceitos.begin(), formatos_aceitos.end(), ending) ==
        formatos_aceitos.end()) {
      slot.warning = "⚠️  Formato não suportado ignorado: " + slot.name;
    } else if (Result<std::uint64_t> size = request.measure(*upload); !size) {
      return size.error();
    } else if (*size > kLimits.max_bytes) {
      slot.warning = "⚠️  Imagem muito grande ignorada: " + slot.name;
      slot.passed_over = output::LeftOutReason::kTooLarge;
    } else {
      slot.upload = upload;
    }
    slots.push_back(std::move(slot));
  }

  std::vector<PageImage> pages;
  std::vector<output::LeftOut> left_out;
  std::size_t imagens_processadas = 0;
  Status prepared = prepare_in_parallel(**module, slots, [&](Slot& slot) {
    request.check_cancelled();
    if (!slot.warning.empty()) {
      _safe_print(slot.warning);
      left_out.push_back({slot.uploaded_name, slot.passed_over});
    } else if (!slot.prepared.page) {
      _safe_print("⚠️  Erro ao processar imagem " + slot.name + ": " + slot.prepared.error);
      left_out.push_back({slot.uploaded_name, slot.prepared.failure == PageFailure::kNotAnImage
                                                  ? output::LeftOutReason::kNotAccepted
                                                  : output::LeftOutReason::kDamaged});
    } else {
      if (slot.prepared.resized_to) {
        _safe_print("🔄 Imagem redimensionada: " + slot.name + " -> " +
                    size_text(*slot.prepared.resized_to));
      }
      pages.push_back(std::move(*slot.prepared.page));
      ++imagens_processadas;
    }
  });
  if (!prepared) return prepared.error();

  if (pages.empty()) return output::refusal("Nenhuma imagem válida encontrada.");
  request.check_cancelled();
  const std::filesystem::path result =
      request.work_path("imagens_convertidas_" + random_hex_token(8) + ".pdf");
  if (Status written = write_image_pdf(pages, result, *format); !written) return written.error();
  _safe_print("✅ " + std::to_string(imagens_processadas) + " imagens convertidas para PDF");
  return output::ToolResult{result, result_name(form, kResultName), std::move(left_out)};
}

}  // namespace

output::ToolSpec images_tool() {
  return output::ToolSpec{.endpoint = "imagens",
                          .page = "imagens.html",
                          .catch_all_prefix = "❌ Erro ao converter imagens: ",
                          .catch_all_message = "Erro ao processar imagens.",
                          .run = imagens,
                          .file_field = "imagens",
                          .limits = kLimits,
                          .page_refusals = {.too_few_files = kNoImage},
                          .page_values = {{"nome_padrao", std::string(name_base(kResultName))}}};
}

}  // namespace velmora::tools
