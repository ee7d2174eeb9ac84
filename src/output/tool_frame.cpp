#include "output/tool_frame.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <system_error>

#include "host/console.h"
#include "host/folders.h"
#include "http/content_types.h"
#include "output/output_folder.h"
#include "output/timestamped_copy.h"
#include "platform/crypto.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/long_path.h"
#include "platform/private_files.h"
#include "util/hex.h"
#include "util/paths.h"
#include "util/program_constants.h"
#include "util/safe_filename.h"

namespace velmora::output {

namespace fs = std::filesystem;

ToolRequest::~ToolRequest() {
  try {
    // The frame has already answered; a leftover goes with the next sweep.
    (void)remove_saved_uploads();
  } catch (...) {
    // Out of memory for a path: the same.
  }
}

Result<fs::path> ToolRequest::save_upload(http::UploadedFile& upload, std::string_view prefix,
                                          std::string_view safe_name) {
  fs::path path =
      work_path(std::string(prefix) + random_hex_token(8) + "_" + std::string(safe_name));
  saved_.push_back(path);
  if (Status saved = upload.content.save_as(path); !saved) return saved.error();
  return path;
}

fs::path ToolRequest::work_path(std::string_view file_name) {
  // Long safe names under a long user profile can pass the classic limit.
  fs::path path = long_path_safe(host::UPLOAD_FOLDER() / path_from_utf8(file_name));
  holds_.emplace_back(path);
  work_files_.push_back(path);
  return path;
}

void ToolRequest::discard_work_files() noexcept {
  // What cannot go now goes with the next sweep.
  (void)remove_saved_uploads();
  for (const fs::path& path : work_files_) (void)remove_file(path);
}

std::shared_ptr<const void> ToolRequest::take_holds() {
  auto taken = std::make_shared<std::vector<host::WorkFileHold>>();
  // The swap empties holds_, so destroying the ToolRequest no longer releases them; they end with
  // the last copy of the returned pointer.
  taken->swap(holds_);
  return taken;
}

Status ToolRequest::remove_saved_uploads() {
  Status outcome;
  for (const auto& path : saved_) {
    // A virus scanner may still be reading an upload that was just saved.
    Status removed = remove_file(path);
    std::error_code gone;
    if (removed || (!fs::exists(path, gone) && !gone)) continue;
    if (outcome.ok()) outcome = removed;  // the first failure is the one told
  }
  saved_.clear();
  return outcome;
}

// The shift rounds down: 1572864 bytes (1.5 MiB) give "1".
std::string megabytes_text(std::uint64_t bytes) { return std::to_string(bytes >> 20); }

void add_limit_values(PageValues& values, const ToolLimits& limits, const std::string& prefix) {
  values.set(prefix + "max_bytes", std::to_string(limits.max_bytes))
      .set(prefix + "max_mb", megabytes_text(limits.max_bytes))
      .set(prefix + "min_arquivos", std::to_string(limits.min_files))
      .set(prefix + "max_arquivos", std::to_string(limits.max_files))
      .set(prefix + "max_paginas", std::to_string(limits.max_pages))
      .set(prefix + "min_senha", std::to_string(limits.min_password_chars))
      .set(prefix + "max_corpo_bytes", std::to_string(kRequestBodyLimit));
}

namespace {

http::Response tool_page(PageRequest& request, const ToolSpec& tool_spec, const std::string& erro) {
  PageValues values = output_ctx(request);
  add_limit_values(values, tool_spec.limits);
  values.set("texto_poucos_arquivos", tool_spec.page_refusals.too_few_files)
      .set("texto_sem_senha", tool_spec.page_refusals.no_password)
      .set("texto_senha_curta", tool_spec.page_refusals.short_password)
      .set("texto_protegido", tool_spec.page_refusals.encrypted)
      .set("texto_muitas_paginas", tool_spec.page_refusals.too_many_pages)
      .set("texto_sem_protecao", tool_spec.page_refusals.not_encrypted);
  for (const auto& [name, value] : tool_spec.page_values) values.set(name, value);
  if (!erro.empty()) values.set("erro", erro);
  return request.render(tool_spec.page, values);
}

std::string_view reason_text(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::kPassword:
      return "protegido por senha";
    case LeftOutReason::kDamaged:
      return "danificado";
    case LeftOutReason::kNotAccepted:
      return "formato não aceito";
    case LeftOutReason::kTooLarge:
      return "muito grande";
  }
  return "";
}

// Client-side names can be of any length; the page shows this much of each.
constexpr std::size_t kMaxLeftOutNameBytes = 255;

std::string left_out_header(const std::vector<LeftOut>& left_out) {
  nlohmann::json list = nlohmann::json::array();
  for (const LeftOut& file : left_out) {
    list.push_back({{"nome", file.name.substr(0, kMaxLeftOutNameBytes)},
                    {"motivo", reason_text(file.reason)}});
  }
  // A name as uploaded need not be valid UTF-8, nor whole after the cut.
  return percent_encode(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

http::Response download(const ToolResult& result, const fs::path& copy) {
  http::Response r;
  r.file = result.file;
  r.content_type = http::content_type_for(result.suggested_name);
  // The name both ways: browsers take the UTF-8 one, and older readers the
  // ASCII one.
  r.headers.emplace_back("Content-Disposition",
                         "attachment; filename=\"" + ascii_file_name(result.suggested_name) +
                             "\"; filename*=UTF-8''" + percent_encode(result.suggested_name));
  if (!result.left_out.empty()) {
    r.headers.emplace_back(kLeftOutHeader, left_out_header(result.left_out));
  }
  r.headers.emplace_back(kCopyHeader, percent_encode(path_to_utf8(copy.filename())));
  return r;
}

// The tool's work and delivery: its refusal page, or the copy and the
// download; the failure that the catch-all answers otherwise.
Result<http::Response> answer_post(PageRequest& request, const ToolSpec& tool_spec,
                                   ToolRequest& tool) {
  tool.check_cancelled();
  ToolOutcome outcome = tool_spec.run(tool);
  if (!outcome) {
    if (outcome.error().kind() != ErrorKind::kRefused) return outcome.error();
    if (Status removed = tool.remove_saved_uploads(); !removed) return removed.error();
    return tool_page(request, tool_spec, outcome.error().text());
  }
  const ToolResult& result = *outcome;
  // The writers make their files with the usual rights; a result is the
  // user's alone. No other user can enter the work folder anyway, so a file
  // system without these rights does not stop the tool.
  (void)restrict_to_owner(result.file);
  // A result that nobody will download leaves no copy either.
  tool.check_cancelled();
  Result<fs::path> copy = salvar_copia_na_pasta_saida(request, result.file, result.suggested_name);
  if (!copy) return copy.error();
  http::Response answer = download(result, *copy);
  if (Status removed = tool.remove_saved_uploads(); !removed) return removed.error();
  answer.keep_until_sent = tool.take_holds();
  return answer;
}

}  // namespace

http::Response run_tool(PageRequest& request, const ToolSpec& tool_spec) {
  if (!request.signed_in()) return request.redirect("login");
  if (request.is_post() && !exigir_output_dir(request)) {
    request.flash("Defina a pasta de saída primeiro.");
    return request.redirect("configurar_pasta_saida");
  }
  if (!request.is_post()) return tool_page(request, tool_spec, "");

  std::string failure;
  ToolRequest tool(request);
  try {
    Result<http::Response> answer = answer_post(request, tool_spec, tool);
    if (answer) return std::move(*answer);
    failure = answer.error().text();
  } catch (const std::exception& e) {
    failure = describe_failure(e);
  } catch (...) {
    failure = "falha desconhecida";
  }
  // Whatever stopped the work once the client had gone, the work was for
  // nobody.
  if (request.http().cancellation().raised()) {
    tool.discard_work_files();
    _safe_print("⏹️  Pedido de /" + tool_spec.endpoint +
                " cancelado pelo navegador; os arquivos dele foram apagados.");
    return tool_page(request, tool_spec, "Envio cancelado.");
  }
  // The saved uploads go before the failure is answered; a leftover goes
  // with the next sweep.
  (void)tool.remove_saved_uploads();
  _safe_print(tool_spec.catch_all_prefix + failure);
  return tool_page(request, tool_spec, tool_spec.catch_all_message);
}

}  // namespace velmora::output
