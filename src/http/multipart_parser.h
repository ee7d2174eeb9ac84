// A streaming reader of multipart/form-data bodies: fed the raw body in
// pieces of any size, it reports each part's head and then its content, as
// slices of the bytes it was given, without gathering the body in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::http {

// What a part's headers say. A part without a recognised
// Content-Disposition has an empty name.
struct PartHead {
  std::string name;
  std::string filename;  // as sent, quotes and escapes untouched; may be empty
  // Whether the disposition names a file (a filename parameter, even an
  // empty one): that, and only that, makes the part a file.
  bool has_filename = false;
  std::string content_type;  // trimmed; empty when the part has none
};

// The boundary parameter of a multipart Content-Type header (quotes
// removed), or nullopt when there is none or it is empty.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// Reads one `Content-Disposition: form-data; name="..."; filename="..."`
// header line into `head`. Returns false, leaving `head` as it was, for any
// other line.
bool read_disposition(std::string_view line, PartHead& head);

class MultipartParser {
 public:
  // `on_part` is called with each part's head once its headers end;
  // `on_content` with its content, in order, in slices of any size (never
  // empty); `on_end`, when given, once the delimiter after its content has
  // been read. They are called only from feed(); an exception they throw
  // passes through feed() and leaves the parser failed.
  using PartCallback = std::function<void(const PartHead&)>;
  using ContentCallback = std::function<void(std::string_view)>;
  using EndCallback = std::function<void()>;
  MultipartParser(const std::string& boundary, PartCallback on_part, ContentCallback on_content,
                  EndCallback on_end = nullptr);

  // Reads the next bytes of the body. Returns false once the body is known
  // to be malformed; every later call then returns false too.
  bool feed(std::string_view bytes);

  // Whether the body read so far is a whole multipart body: its close
  // delimiter was read. Content after it (the epilogue) is ignored.
  bool complete() const;

 private:
  enum class State { kPreamble, kHeaders, kContent, kDelimiterEnd, kCloseEnd, kEpilogue, kFailed };
  // Reads what it can of `bytes`; returns how many were used. The rest is
  // kept until more arrive.
  std::size_t advance(std::string_view bytes);
  std::size_t read_preamble(std::string_view bytes);
  std::size_t read_headers(std::string_view bytes);
  std::size_t read_content(std::string_view bytes);
  std::size_t read_after_delimiter(std::string_view bytes);

  std::string first_delimiter_;  // "--" boundary CRLF
  std::string close_alone_;      // "--" boundary "--", a body without parts
  std::string delimiter_;        // CRLF "--" boundary
  PartCallback on_part_;
  ContentCallback on_content_;
  EndCallback on_end_;
  State state_ = State::kPreamble;
  PartHead head_;
  bool in_preamble_ = false;  // bytes before the first delimiter were read
  std::string pending_;       // bytes of an earlier feed that could not be read yet
};

}  // namespace velmora::http
