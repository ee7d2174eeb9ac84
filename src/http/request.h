// One HTTP request and its answer as the server reads and writes them: the
// head, the form of the body, the response. What the web application knows of
// a request (its Session, its route, its pages) is in web/request.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/spool_file.h"
#include "util/cancellation.h"
#include "util/result.h"

namespace velmora::http {

// Raised by a form read when the body was larger than what the route takes.
class TooLargeError : public std::runtime_error {
 public:
  TooLargeError() : std::runtime_error("corpo da requisição acima do limite") {}
};

// One file part of a multipart form. Its content was spooled to a file of
// its own while the request was read; that file was closed when the part
// ended and goes with the UploadedFile.
struct UploadedFile {
  std::string filename;      // the client-side name as sent; may be empty
  std::string content_type;  // as sent
  SpoolFile content;
};

// What a route takes from a form besides its text fields: each file field
// it reads and how many files of it it can use. File parts beyond that
// number, and file parts of other fields, are counted but not kept.
struct FormPolicy {
  struct FileField {
    std::string name;
    std::size_t most;
  };
  std::vector<FileField> file_fields;
  // The largest text field, in bytes.
  std::size_t text_field_limit = std::size_t{1} << 20;
  // The body is read (within the body limit) and dropped: no field and no
  // file of it is kept anywhere, and the form is empty. For a request that
  // will be refused whatever it carries.
  bool drop_body = false;
};

// The decoded form of a request: text fields and files, each list in the
// order of the request.
class Form {
 public:
  std::optional<std::string> field(std::string_view name) const;  // the first value
  std::vector<std::string> fields(std::string_view name) const;
  // Whether the body had any file part named `name`, kept or not.
  bool has_file(std::string_view name) const { return file_count(name) > 0; }
  // How many file parts named `name` the body had, kept or not.
  std::size_t file_count(std::string_view name) const;
  UploadedFile* file(std::string_view name);                // the first kept file part, or nullptr
  std::vector<UploadedFile*> files(std::string_view name);  // the kept ones

  void add_field(std::string name, std::string value);
  UploadedFile& add_file(std::string name);
  // Counts a file part of `name` that was not kept.
  void count_skipped_file(std::string_view name);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
  std::vector<std::pair<std::string, std::unique_ptr<UploadedFile>>> files_;
  std::map<std::string, std::size_t, std::less<>> skipped_;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the answer's body is this file's content, read when sent.
  std::optional<std::filesystem::path> file;
  // Kept alive by the server until the answer has been written or its
  // connection has dropped: whatever must outlast the handler as long as
  // the answer is on its way (the hold on the file it sends).
  std::shared_ptr<const void> keep_until_sent;
};

class Request;
using Handler = std::function<Response(Request&)>;

// The header fields of a request, names compared without regard to case.
class Headers {
 public:
  void add(std::string name, std::string value);
  // The value of the first field `name`; empty when there is none.
  std::string get(std::string_view name) const;
  std::size_t count(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// One request as the server read it, body included: the handler runs once
// the whole body has arrived (or was refused), never on a partial one.
class Request {
 public:
  Request() = default;
  Request(std::string method, std::string path, std::multimap<std::string, std::string> query,
          Headers headers);

  const std::string& method() const { return method_; }
  const std::string& path() const { return path_; }
  bool is_post() const { return method_ == "POST"; }
  std::optional<std::string> query(std::string_view name) const;
  // The value of the request header `name`; empty when it has none.
  std::string header(std::string_view name) const { return headers_.get(name); }
  const Headers& headers() const { return headers_; }

  // The form of the body. Throws TooLargeError when the body was over a
  // limit (see body_refused), and an ErrorException when it was malformed
  // or a spool write failed: a route reads its form inside its own failure
  // handling, which answers these as any other failure of its work.
  Form& form();

  // Whether the body was refused as larger than the request may be: then
  // it was not read to its end and no form was decoded.
  bool body_refused() const { return body_refused_; }

  // Set by the server while the request is read.
  void set_form(Form form) { form_ = std::move(form); }
  void set_form_failure(Error failure) { form_failure_ = std::move(failure); }
  void refuse_body() { body_refused_ = true; }

  // Raised by the server when the client goes away while the handler runs
  // (it closed or broke the connection, or shut down its sending side), so
  // that long work for nobody can stop. Never raised for a request that was
  // not given one.
  const CancelSignal& cancellation() const { return cancellation_; }
  void set_cancellation(CancelSignal signal) { cancellation_ = std::move(signal); }

 private:
  std::string method_;
  std::string path_;
  std::multimap<std::string, std::string> query_;
  Headers headers_;
  Form form_;
  CancelSignal cancellation_;
  std::optional<Error> form_failure_;
  bool body_refused_ = false;
};

// A JSON answer (status 200 unless given) with the content type application/json.
Response json_response(std::string json_text, int status = 200);
// A plain text answer; an empty text with 204 is an empty answer.
Response text_response(std::string text, int status);

}  // namespace velmora::http
