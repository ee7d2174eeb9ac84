#include "tools/images.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/console.h"
#include "tools/image_module_loader.h"
#include "tools/image_page.h"
#include "tools/image_pdf_writer.h"
#include "util/random_token.h"
#include "util/safe_filename.h"
#include "util/unicode_text.h"
#include "util/usable_cpus.h"

namespace velmora::tools {
namespace {

constexpr std::size_t kMaxImages = 100;
constexpr std::uint64_t kMaxImageBytes = 20971520;
constexpr std::array<std::string_view, 6> formatos_aceitos = {".jpg", ".jpeg", ".png",
                                                              ".bmp", ".tiff", ".webp"};

// The text from the last dot to the end, in lower case; empty without a dot.
std::string ending_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lower_ascii(name.substr(dot));
}

// One upload on its way: passed over by its name or size, or decoded.
struct Slot {
  std::string name;                     // the safe file name, for its console line
  http::UploadedFile* upload = nullptr;  // set while it still has to be decoded
  std::string warning;                  // the line of an upload passed over unread
  PreparedPage prepared;
  std::exception_ptr failure;  // a failure outside the image itself
};

// Decodes the slots that have an upload on up to one thread per CPU the
// process may use, and calls `report` for every slot in upload order, each as
// soon as it and all before it are done, so console lines keep the upload
// order. A failure outside the per-image handling (reading the upload) is
// rethrown once the slots before it are reported; the threads stop taking
// work and are joined on every way out.
template <typename Report>
void prepare_in_parallel(const ImageModule& module, std::vector<Slot>& slots, Report report) {
  std::vector<std::size_t> work;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].upload) work.push_back(i);
  }
  std::mutex mutex;  // guards `done`
  std::condition_variable finished;
  std::vector<bool> done(slots.size(), true);
  for (std::size_t i : work) done[i] = false;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};

  auto worker = [&] {
    while (!stop) {
      const std::size_t k = next++;
      if (k >= work.size()) return;
      Slot& slot = slots[work[k]];
      try {
        // The content is released as soon as its page is made, or becomes
        // the page's data.
        slot.prepared = module.prepare_page(slot.upload->content.read_all());
      } catch (...) {
        slot.failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        done[work[k]] = true;
      }
      finished.notify_all();
    }
  };
  const std::size_t cores = usable_cpus();
  std::vector<std::jthread> threads;
  struct StopOnExit {
    std::atomic<bool>& stop;
    ~StopOnExit() { stop = true; }
  };
  // Declared after the threads: it runs first, before the threads are joined.
  StopOnExit stop_on_exit{stop};
  for (std::size_t t = 0; t < std::min(cores, work.size()); ++t) threads.emplace_back(worker);

  for (std::size_t i = 0; i < slots.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return bool(done[i]); });
    }
    if (slots[i].failure) std::rethrow_exception(slots[i].failure);
    report(slots[i]);
  }
}

output::ToolOutcome imagens(output::ToolRequest& request) {
  http::Form& form = request.form();
  std::vector<http::UploadedFile*> uploads = form.files("imagens");
  // Both bounds count every part sent, also those the form did not keep.
  const std::size_t sent = form.file_count("imagens");
  if (sent == 0) return output::Refusal{"Nenhuma imagem selecionada."};
  if (sent > kMaxImages) {
    return output::Refusal{"Muitas imagens selecionadas. Limite: 100 imagens."};
  }
  const ImageModule& module = required_image_module();

  std::vector<Slot> slots;
  for (http::UploadedFile* upload : uploads) {
    if (upload->filename.empty()) continue;
    Slot slot;
    slot.name = secure_filename(upload->filename);
    const std::string ending = ending_of(slot.name);
    if (std::find(formatos_aceitos.begin(), formatos_aceitos.end(), ending) ==
        formatos_aceitos.end()) {
      slot.warning = "⚠️  Formato não suportado ignorado: " + slot.name;
    } else if (request.measure(*upload) > kMaxImageBytes) {
      slot.warning = "⚠️  Imagem muito grande ignorada: " + slot.name;
    } else {
      slot.upload = upload;
    }
    slots.push_back(std::move(slot));
  }

  std::vector<PageImage> pages;
  std::size_t imagens_processadas = 0;
  prepare_in_parallel(module, slots, [&](Slot& slot) {
    if (!slot.warning.empty()) {
      _safe_print(slot.warning);
    } else if (!slot.prepared.page) {
      _safe_print("⚠️  Erro ao processar imagem " + slot.name + ": " + slot.prepared.error);
    } else {
      if (slot.prepared.resized_to) {
        _safe_print("🔄 Imagem redimensionada: " + slot.name + " -> " +
                    size_text(*slot.prepared.resized_to));
      }
      pages.push_back(std::move(*slot.prepared.page));
      ++imagens_processadas;
    }
  });

  if (pages.empty()) return output::Refusal{"Nenhuma imagem válida encontrada."};
  const std::filesystem::path result =
      request.work_path("imagens_convertidas_" + random_hex_token(8) + ".pdf");
  write_image_pdf(pages, result);
  _safe_print("✅ " + std::to_string(imagens_processadas) + " imagens convertidas para PDF");
  return output::ToolResult{result, "imagens_convertidas.pdf"};
}

}  // namespace

output::ToolSpec images_tool() {
  return output::ToolSpec{"imagens", "imagens.html",
                          "❌ Erro ao converter imagens: ", "Erro ao processar imagens.", imagens,
                          {{{"imagens", kMaxImages}}}};
}

}  // namespace velmora::tools
