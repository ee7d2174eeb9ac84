#include "web/request.h"

namespace velmora::web {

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

bool Form::has_file(std::string_view name) const {
  for (const auto& [k, f] : files_) {
    if (k == name) return true;
  }
  return false;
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

UploadedFile& Form::add_file(std::string name) {
  files_.emplace_back(std::move(name), std::make_unique<UploadedFile>());
  return *files_.back().second;
}

PageValues& PageValues::set(std::string name, std::string value) {
  values_[std::move(name)] = std::move(value);
  return *this;
}

PageValues& PageValues::set(std::string name, bool value) {
  values_[std::move(name)] = value;
  return *this;
}

Request::Request(std::string method, std::string path,
                 std::multimap<std::string, std::string> query, Session session,
                 Responder& responder, std::function<void(Form&)> read_form)
    : method_(std::move(method)),
      path_(std::move(path)),
      query_(std::move(query)),
      session_(std::move(session)),
      responder_(responder),
      read_form_(std::move(read_form)) {}

std::optional<std::string> Request::query(std::string_view name) const {
  auto it = query_.find(std::string(name));
  if (it == query_.end()) return std::nullopt;
  return it->second;
}

Form& Request::form() {
  if (!form_) {
    form_.emplace();
    if (read_form_) {
      auto reader = std::move(read_form_);
      read_form_ = nullptr;
      reader(*form_);
    }
  }
  return *form_;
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
  if (!text.empty()) r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

}  // namespace velmora::web
