// The program's view of one HTTP request and its answer, independent of the
// HTTP library. Route handlers, the tool frame and the tools see only these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/session.h"
#include "web/spool_file.h"

namespace velmora::web {

// Raised by a form read when the body is larger than the body limit.
class TooLargeError : public std::runtime_error {
 public:
  TooLargeError() : std::runtime_error("corpo da requisição acima do limite") {}
};

// One file part of a multipart form. Its content was spooled to an anonymous
// temporary file while the request was read.
struct UploadedFile {
  std::string filename;      // the client-side name as sent; may be empty
  std::string content_type;  // as sent
  SpoolFile content;
};

// The decoded form of a request: text fields and files, each list in the order
// of the request.
class Form {
 public:
  std::optional<std::string> field(std::string_view name) const;  // the first value
  std::vector<std::string> fields(std::string_view name) const;
  bool has_file(std::string_view name) const;
  UploadedFile* file(std::string_view name);  // the first file part, or nullptr
  std::vector<UploadedFile*> files(std::string_view name);

  void add_field(std::string name, std::string value);
  UploadedFile& add_file(std::string name);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<std::pair<std::string, std::unique_ptr<UploadedFile>>> files_;
};

// Named values handed to a page template. Text is HTML-escaped by the page.
class PageValues {
 public:
  using Value = std::variant<std::string, bool>;
  PageValues& set(std::string name, std::string value);
  PageValues& set(std::string name, const char* value) { return set(std::move(name), std::string(value)); }
  PageValues& set(std::string name, bool value);
  const std::map<std::string, Value>& values() const { return values_; }

 private:
  std::map<std::string, Value> values_;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the answer's body is this file's content, read when sent.
  std::optional<std::filesystem::path> file;
};

class Request;
using Handler = std::function<Response(Request&)>;

// What a request can ask of the application: pages, redirects, answers.
class Responder {
 public:
  virtual ~Responder() = default;
  // The page `template_name` with `values`, plus favicon_url and the pending
  // flashed messages. Throws on a missing or invalid template.
  virtual Response render(Request& request, std::string_view template_name,
                          const PageValues& values) = 0;
  // A 302 answer to the path of `endpoint`.
  virtual Response redirect(std::string_view endpoint) = 0;
};

class Request {
 public:
  Request(std::string method, std::string path, std::multimap<std::string, std::string> query,
          Session session, Responder& responder,
          std::function<void(Form&)> read_form);

  const std::string& method() const { return method_; }
  const std::string& path() const { return path_; }
  bool is_post() const { return method_ == "POST"; }
  std::optional<std::string> query(std::string_view name) const;
  // The endpoint name of the matched route; empty when no route matched.
  const std::string& endpoint() const { return endpoint_; }
  void set_endpoint(std::string endpoint) { endpoint_ = std::move(endpoint); }

  // The form of the body, decoded at the first call. Throws TooLargeError
  // when the body is over the limit, std::runtime_error when it is malformed.
  Form& form();
  bool form_read() const { return form_.has_value(); }

  // The body length the client declared, 0 when it declared none.
  std::uint64_t declared_length() const { return declared_length_; }
  void set_declared_length(std::uint64_t length) { declared_length_ = length; }

  Session& session() { return session_; }
  bool signed_in() const { return session_.contains("usuario"); }

  Response render(std::string_view template_name, const PageValues& values = {}) {
    return responder_.render(*this, template_name, values);
  }
  Response redirect(std::string_view endpoint) { return responder_.redirect(endpoint); }

 private:
  std::string method_;
  std::string path_;
  std::multimap<std::string, std::string> query_;
  std::string endpoint_;
  Session session_;
  Responder& responder_;
  std::function<void(Form&)> read_form_;
  std::optional<Form> form_;
  std::uint64_t declared_length_ = 0;
};

// A JSON answer (status 200 unless given) with the content type application/json.
Response json_response(std::string json_text, int status = 200);
// A plain text answer; an empty text with 204 is an empty answer.
Response text_response(std::string text, int status);

}  // namespace velmora::web
