/*
 * Holds a request's decoded data, answers lookups on it and builds simple responses. Fields, files
 * and headers sit in vectors searched from the front, so repeated names keep their order and their
 * single-value lookups give the first match. The reading side fills a Form and hands it to the
 * Request, whose form() releases it only if the body was neither refused nor malformed.
 */
#include "http/request.h"

namespace velmora::http {

std::optional<std::string> Form::field(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (k == name) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Form::fields(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_) {
    if (k == name) out.push_back(v);
  }
  return out;
}

std::size_t Form::file_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [k, f] : files_) {
    if (k == name) ++count;
  }
  // Dropped parts are only tallied in skipped_: with one part kept and two dropped, this gives 3
  // while files() gives one pointer.
  if (auto skipped = skipped_.find(name); skipped != skipped_.end()) count += skipped->second;
  return count;
}

UploadedFile* Form::file(std::string_view name) {
  for (auto& [k, f] : files_) {
    if (k == name) return f.get();
  }
  return nullptr;
}

std::vector<UploadedFile*> Form::files(std::string_view name) {
  std::vector<UploadedFile*> out;
  for (auto& [k, f] : files_) {
    if (k == name) out.push_back(f.get());
  }
  return out;
}

void Form::add_field(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

// The part lives behind a unique_ptr, so the returned reference stays valid when later parts make
// files_ grow and move its elements.
UploadedFile& Form::add_file(std::string name) {
  files_.emplace_back(std::move(name), std::make_unique<UploadedFile>());
  return *files_.back().second;
}

void Form::count_skipped_file(std::string_view name) {
  auto it = skipped_.find(name);
  // The key string is built only for a name's first skipped part; std::less<> lets find() compare
  // the view directly.
  if (it == skipped_.end()) it = skipped_.emplace(std::string(name), 0).first;
  ++it->second;
}

namespace {

// Folds ASCII letters only, whatever the locale: "HOST" equals "host", while other bytes must
// match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void Headers::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

std::string Headers::get(std::string_view name) const {
  for (const auto& [k, v] : fields_) {
    if (same_name(k, name)) return v;
  }
  return "";
}

std::size_t Headers::count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [k, v] : fields_) {
    if (same_name(k, name)) ++n;
  }
  return n;
}

Request::Request(std::string method, std::string path,
                 std::multimap<std::string, std::string> query, Headers headers)
    : method_(std::move(method)),
      path_(std::move(path)),
      query_(std::move(query)),
      headers_(std::move(headers)) {}

std::optional<std::string> Request::query(std::string_view name) const {
  auto it = query_.find(std::string(name));
  if (it == query_.end()) return std::nullopt;
  return it->second;
}

Form& Request::form() {
  // A refused body was never decoded into a form, so the refusal is checked first. A decoding
  // failure is thrown again at each call.
  if (body_refused_) throw TooLargeError();
  if (form_failure_) throw ErrorException(*form_failure_);
  return form_;
}

Response json_response(std::string json_text, int status) {
  Response r;
  r.status = status;
  r.content_type = "application/json";
  r.body = std::move(json_text);
  return r;
}

Response text_response(std::string text, int status) {
  Response r;
  r.status = status;
  // An empty text leaves content_type empty, so that an answer without a body names no type.
  if (!text.empty()) r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

}  // namespace velmora::http
