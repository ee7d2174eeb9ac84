// The frame that every tool request runs in: the sign-in guard, the
// output-folder guard, the tool page for GET, refusals, saved uploads that are
// removed on every way out, the timestamped copy, the download and the
// catch-all. A tool supplies only its own steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/work_files.h"
#include "output/page_request.h"
#include "output/page_values.h"
#include "util/cancellation.h"
#include "util/result.h"

namespace velmora::output {

// A tool's refusal: the page is shown again with `message` in `erro`.
inline Error refusal(std::string message) { return Error(ErrorKind::kRefused, std::move(message)); }

// Why an upload was left out of a result that the others made.
enum class LeftOutReason {
  kPassword,     // a PDF that carries encryption
  kDamaged,      // content its reader cannot use
  kNotAccepted,  // not a PDF, or not an image of a format the tool takes
  kTooLarge,     // over the tool's size limit
};

// An upload left out of the result: its client-side name and why.
struct LeftOut {
  std::string name;
  LeftOutReason reason;
};

// A finished result file in the work folder, the name it is delivered under,
// and the uploads it leaves out, in the order the tool met them.
struct ToolResult {
  std::filesystem::path file;
  std::string suggested_name;
  std::vector<LeftOut> left_out = {};
};

// The download answer's header that names the uploads a result left out:
// the percent-encoded UTF-8 of a JSON array of {"nome", "motivo"}, the name
// as uploaded (its first 255 bytes) and the reason in words ("protegido por
// senha"). Absent when nothing was left out.
inline constexpr char kLeftOutHeader[] = "Velmora-Ficaram-De-Fora";

// A tool's result, its refusal (kRefused) or the failure of its work.
using ToolOutcome = Result<ToolResult>;

// The download answer's header that names the time-stamped copy of the
// result in the output folder: the percent-encoded UTF-8 of its file name,
// which the page hands back to select it in the file manager.
inline constexpr char kCopyHeader[] = "Velmora-Copia";

// What the frame offers a tool while its steps run. Not shared between threads.
class ToolRequest {
 public:
  // The calling thread's current cancel signal is the request's while the
  // ToolRequest lives.
  explicit ToolRequest(PageRequest& request)
      : request_(request), cancel_scope_(request.http().cancellation()) {}
  ~ToolRequest();  // removes every saved upload that still exists
  ToolRequest(const ToolRequest&) = delete;
  ToolRequest& operator=(const ToolRequest&) = delete;

  // The decoded form (read at the first call; throws as PageRequest::form).
  http::Form& form() { return request_.form(); }

  // The size of an upload in bytes (its read position moved to the end and back).
  Result<std::uint64_t> measure(http::UploadedFile& upload) { return upload.content.measure(); }

  // Saves `upload` into the work folder as prefix + token + "_" + safe_name and
  // returns its path, or the failure to save it. The file is registered for
  // the final removal before it is written, so a failure while saving still
  // removes whatever was written.
  Result<std::filesystem::path> save_upload(http::UploadedFile& upload, std::string_view prefix,
                                            std::string_view safe_name);

  // The path of `file_name` inside the work folder. Like every saved upload,
  // the file (and its temporaries) is held against the sweep while the
  // request runs and, for the result, until its download has been sent.
  std::filesystem::path work_path(std::string_view file_name);

  // Removes every saved upload that still exists, in the order saved. The
  // first removal that failed, after trying the rest.
  Status remove_saved_uploads();

  // Throws Cancelled once the client has gone: a tool calls it between its
  // files or pages, so that work nobody waits for stops early.
  void check_cancelled() const { request_.http().cancellation().check(); }

  // For a request whose client has gone: removes every file of it in the
  // work folder, saved uploads and results alike, as far as it can.
  void discard_work_files() noexcept;

  PageRequest& request() { return request_; }

  // Hands the holds on the request's work files over to the caller, for an
  // answer that keeps them until it has been sent.
  std::shared_ptr<const void> take_holds();

 private:
  PageRequest& request_;
  CancelSignal::Scope cancel_scope_;
  std::vector<host::WorkFileHold> holds_;
  std::vector<std::filesystem::path> saved_;
  std::vector<std::filesystem::path> work_files_;  // every path work_path gave
};

// What a tool accepts. The tool's refusals, its page and the start page are
// written from these, so that each limit is set in one place.
struct ToolLimits {
  std::uint64_t max_bytes = 0;  // of each file (one of exactly this size passes); 0: none
  std::size_t min_files = 1;
  std::size_t max_files = 1;
  std::size_t max_pages = 0;           // 0: none
  std::size_t min_password_chars = 0;  // 0: the tool takes no password
};

// The refusals that a tool's page foresees and shows itself before it sends
// the form: the tool's own texts, handed to the page, so that both say the
// same. Empty where the tool has no such refusal.
struct PageRefusals {
  std::string too_few_files = {};   // fewer than limits.min_files files, none at all included
  std::string no_password = {};     // the password left empty
  std::string short_password = {};  // fewer than limits.min_password_chars characters
  // Refusals the page warns of once it has read a chosen file, before
  // anything is sent: an encrypted PDF, and more than limits.max_pages pages.
  std::string encrypted = {};
  std::string too_many_pages = {};
  // And a PDF without encryption, where the tool takes a password off.
  std::string not_encrypted = {};
};

// A size in whole MiB as the pages and refusals write it: "50" for 52428800.
std::string megabytes_text(std::uint64_t bytes);

// Sets the page values of `limits`, each name after `prefix`: max_bytes,
// max_mb, min_arquivos, max_arquivos, max_paginas, min_senha and
// max_corpo_bytes.
void add_limit_values(PageValues& values, const ToolLimits& limits, const std::string& prefix = "");

struct ToolSpec {
  std::string endpoint;           // "proteger"
  std::string page;               // "proteger.html"
  std::string catch_all_prefix;   // "❌ Erro ao proteger PDF: "
  std::string catch_all_message;  // "Erro ao processar arquivo. Verifique se é um PDF válido."
  // The tool's checks and work. Returns the result, a refusal, or the failure
  // that the frame's catch-all answers, as it answers whatever the work throws
  // (the libraries' exceptions, running out of memory).
  std::function<ToolOutcome(ToolRequest&)> run;
  std::string file_field;  // the form's file field that the tool reads
  ToolLimits limits;
  // The tool page gets them as texto_poucos_arquivos, texto_sem_senha,
  // texto_senha_curta, texto_protegido, texto_muitas_paginas and
  // texto_sem_protecao.
  PageRefusals page_refusals = {};
  // Further values of the tool page (the bounds and defaults of its options),
  // so that the page shows what the tool takes.
  std::vector<std::pair<std::string, std::string>> page_values = {};

  // The form the tool reads: at most max_files files of file_field are kept.
  http::FormPolicy form() const { return {{{file_field, limits.max_files}}}; }
};

// The whole answer to a request of the tool route described by `tool_spec`.
// When the client goes away while the tool works (the request's cancel
// signal), the tool stops where it looks at the signal, every file of the
// request in the work folder goes, no time-stamped copy is made from then
// on, and the answer, which nobody reads, is the tool page.
http::Response run_tool(PageRequest& request, const ToolSpec& tool_spec);

}  // namespace velmora::output
