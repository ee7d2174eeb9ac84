// Reading a multipart/form-data body into a Form as it arrives: the file
// parts a route takes spooled to disk, text parts kept in memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/multipart_parser.h"
#include "http/request.h"
#include "util/result.h"

namespace velmora::http {

// All text fields of one form together, names included, in bytes: many
// fields each under the field limit must not add up to a flood of memory.
inline constexpr std::size_t kFormTextLimit = std::size_t{4} << 20;

// The failure of a multipart body that is malformed or not whole.
inline Error malformed_multipart_body() {
  return Error(ErrorKind::kInvalid, "corpo multipart malformado");
}

class MultipartFormReader {
 public:
  // Reads into `form` as `policy` says: file parts of the fields it names,
  // up to its count for each, are spooled into `spool_folder`; other file
  // parts are counted and skipped. A part is a file part when its
  // disposition has a filename parameter, even an empty one; a text field
  // sent with a content type is still a text field.
  MultipartFormReader(const std::string& boundary, const FormPolicy& policy,
                      std::filesystem::path spool_folder, Form& form);

  // Reads the next piece of the body. Returns false once the body must not
  // be read further: a text field over its limit (too_large() is then
  // true). A malformed body, or a spool write that failed, is still read to
  // its end, so that the connection can carry the answer and the next
  // request; finish() reports it.
  bool feed(std::string_view piece);

  // Once the body has ended: the text fields join the form, in order.
  // Returns what went wrong: kInvalid "corpo multipart malformado" when the
  // body was malformed or is not whole, the spool write's own failure.
  Status finish();

  bool too_large() const { return too_large_; }

 private:
  void start_part(const PartHead& head);
  void add_content(std::string_view content);
  void end_file();

  const FormPolicy& policy_;
  std::filesystem::path spool_folder_;
  Form& form_;
  MultipartParser parser_;
  std::vector<std::pair<std::string, std::string>> texts_;
  std::vector<std::pair<std::string, std::size_t>> kept_;  // files kept per field
  std::size_t text_bytes_ = 0;
  UploadedFile* file_ = nullptr;  // the file part being spooled
  std::string* text_ = nullptr;   // the text part being read
  bool malformed_ = false;
  bool too_large_ = false;
  std::optional<Error> failure_;  // the first spool write that failed
};

}  // namespace velmora::http
