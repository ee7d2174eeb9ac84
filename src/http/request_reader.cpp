/*
 * Drives a small state machine over incoming bytes: Beast parses the head, the head decides how
 * the body is framed and where it goes, and the body is passed on piece by piece as it arrives. A
 * body of declared length bypasses Beast and is counted down here, while a chunked one is decoded
 * by Beast into a scratch buffer. Both paths meet in deliver(), which enforces the size limits,
 * and in end_body(), which hands the form to the request. take() then resets the reader for the
 * next request.
 */
#include "http/request_reader.h"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "http/form_decoding.h"
#include "http/multipart_form.h"
#include "http/multipart_parser.h"

namespace velmora::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// Decoded pieces of a chunked body are gathered this much at a time.
constexpr std::size_t kChunkPiece = std::size_t{64} << 10;

// Lowers ASCII letters of the text alone, so the prefix must be given in lower case:
// "Multipart/Form-Data; boundary=B" matches "multipart/form-data".
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// With buffer_body Beast keeps no body itself; it writes decoded bytes into memory it is pointed
// at, here piece, which gets its size when a chunked body comes.
struct RequestReader::Parser {
  bhttp::request_parser<bhttp::buffer_body> parser;
  std::vector<char> piece;
};

// Where the bytes of a body go: a multipart form, a URL-encoded form, or
// nowhere (a body no route reads, kept to its size).
class RequestReader::Body {
 public:
  Body(const Headers& headers, const FormPolicy& policy, const std::filesystem::path& spool,
       Form& form)
      : policy_(policy), form_(form) {
    std::string type = headers.get("Content-Type");
    if (starts_with_ci(type, "multipart/form-data")) {
      if (std::optional<std::string> boundary = multipart_boundary(type)) {
        multipart_.emplace(*boundary, policy_, spool, form_);
      } else {
        // Kept instead of thrown, so that the body is still read to its end and finish() reports
        // the failure.
        failure_ = std::make_exception_ptr(std::runtime_error("corpo multipart malformado"));
      }
    } else if (starts_with_ci(type, "application/x-www-form-urlencoded")) {
      url_encoded_ = true;
    }
  }

  // False once the body is refused as too large.
  bool feed(std::string_view piece) {
    if (multipart_) return multipart_->feed(piece);
    // The bytes are dropped but still used up, which keeps the connection in step for a following
    // request.
    if (failure_) return true;
    if (text_.size() + piece.size() > kPlainBodyLimit) return false;
    // Another type of body is only counted: the text grows by zero bytes, so the limit above holds
    // for it too.
    if (url_encoded_) text_.append(piece);
    else text_.resize(text_.size() + piece.size());
    return true;
  }

  // Once the body has ended: false when it is refused as too large; else
  // the form is complete, or *failure says why it is not.
  bool finish(std::exception_ptr* failure) {
    if (multipart_) {
      *failure = multipart_->finish();
      return true;
    }
    *failure = failure_;
    if (!url_encoded_ || failure_) return true;
    for (auto& [name, value] : parse_url_encoded(text_)) {
      // Measured after decoding: "%C3%A7" counts as two bytes, not six.
      if (value.size() > policy_.text_field_limit) return false;
      form_.add_field(std::move(name), std::move(value));
    }
    return true;
  }

 private:
  // Both refer to members of the reader, so the Body has to go before those are moved from or
  // reset.
  const FormPolicy& policy_;
  Form& form_;
  std::optional<MultipartFormReader> multipart_;
  bool url_encoded_ = false;
  std::string text_;
  std::exception_ptr failure_;
};

RequestReader::RequestReader(ReaderLimits limits, PolicyLookup policy,
                             std::filesystem::path spool_folder)
    : limits_(limits), policy_lookup_(std::move(policy)), spool_folder_(std::move(spool_folder)) {
  reset();
}

// Defined here because the unique_ptr members need Parser and Body to be complete types when they
// delete them.
RequestReader::~RequestReader() = default;

void RequestReader::reset() {
  body_.reset();
  // A Beast parser reads a single message, so each request needs a new one.
  parser_ = std::make_unique<Parser>();
  parser_->parser.header_limit(static_cast<std::uint32_t>(limits_.header_bytes));
  // The body's limit is kept here, so that a body declared too large still
  // gives a whole head to answer.
  parser_->parser.body_limit(boost::none);
  state_ = State::kHead;
  current_ = ReadRequest{};
  form_being_read_ = Form{};
  policy_ = FormPolicy{};
  started_ = false;
  wants_continue_ = false;
  chunk_wanted_more_ = 0;
  chunked_ = false;
  body_left_ = 0;
  body_read_ = 0;
  bad_status_ = 0;
  bad_reason_.clear();
}

void RequestReader::fail(int status, std::string reason) {
  state_ = State::kBad;
  bad_status_ = status;
  bad_reason_ = std::move(reason);
  body_.reset();
}

// The two steps follow each other rather than exclude each other: a call that completes the head
// goes straight on with the body bytes behind it.
std::size_t RequestReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  if (!bytes.empty()) started_ = true;
  if (state_ == State::kHead) used += feed_head(bytes);
  if (state_ == State::kBody) used += feed_body(bytes.substr(used));
  return used;
}

std::size_t RequestReader::feed_head(std::string_view bytes) {
  beast::error_code ec;
  std::size_t used = parser_->parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec == bhttp::error::need_more) return used;
  if (ec == bhttp::error::header_limit) {
    fail(431, "cabeçalhos acima de 64 KiB");
    return used;
  }
  if (ec) {
    fail(400, "requisição malformada (" + ec.message() + ")");
    return used;
  }
  if (parser_->parser.is_header_done()) read_head_done();
  return used;
}

void RequestReader::read_head_done() {
  const auto& message = parser_->parser.get();
  Headers headers;
  for (const auto& field : message) {
    headers.add(std::string(field.name_string().data(), field.name_string().size()),
                std::string(field.value().data(), field.value().size()));
  }
  std::string_view target(message.target().data(), message.target().size());
  // Split before decoding, so an encoded "%3F" stays in the path. For "/a%20b?x=1" the path is the
  // first 6 characters and the query starts at index 7.
  std::string_view path = target.substr(0, target.find('?'));
  std::multimap<std::string, std::string> query;
  if (path.size() < target.size()) {
    for (auto& [name, value] : parse_url_encoded(target.substr(path.size() + 1))) {
      query.emplace(std::move(name), std::move(value));
    }
  }
  std::string method(message.method_string().data(), message.method_string().size());
  current_.head_only = method == "HEAD";
  current_.keep_alive = message.keep_alive();
  current_.request = Request(method, percent_decode(path), std::move(query), std::move(headers));
  policy_ = policy_lookup_ ? policy_lookup_(current_.request.path()) : FormPolicy{};

  chunked_ = parser_->parser.chunked();
  if (!chunked_ && !parser_->parser.content_length()) {
    // No body: the request ends with its head.
    state_ = State::kDone;
    return;
  }
  if (!chunked_) {
    body_left_ = *parser_->parser.content_length();
    // Refused on the declared length alone, before wants_continue_ can be set, so the client is
    // not invited to send the body. Keep-alive ends because those bytes could otherwise be taken
    // for the next request.
    if (body_left_ > limits_.body_bytes) {
      current_.request.refuse_body();
      current_.keep_alive = false;
      state_ = State::kRefused;
      return;
    }
  }
  wants_continue_ = message.version() >= 11 &&
                    starts_with_ci(current_.request.header("Expect"), "100-continue");
  body_ = std::make_unique<Body>(current_.request.headers(), policy_, spool_folder_,
                                 form_being_read_);
  state_ = State::kBody;
  // Nothing more will arrive for an empty body, and feed_body() returns early when it has nothing
  // to take, so the request must be finished here.
  if (!chunked_ && body_left_ == 0) end_body();
}

std::size_t RequestReader::feed_body(std::string_view bytes) {
  if (chunked_) return feed_chunks(bytes);
  // Never takes more than the body has left: with 5 bytes left and 12 given, 7 stay for the next
  // request.
  std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, bytes.size()));
  if (take == 0) return 0;
  body_left_ -= take;
  deliver(bytes.substr(0, take));
  // deliver() may have refused the body and dropped body_, which end_body() would then
  // dereference.
  if (state_ == State::kBody && body_left_ == 0) end_body();
  return take;
}

std::size_t RequestReader::feed_chunks(std::string_view bytes) {
  auto& parser = parser_->parser;
  parser_->piece.resize(kChunkPiece);
  std::size_t used = 0;
  // Beast's chunk parser, having asked for more after the last chunk's line,
  // assumes that its next call brings at least two bytes more (it asserts
  // so); one byte more can never complete the trailer anyway.
  if (chunk_wanted_more_ > 0 && bytes.size() < chunk_wanted_more_ + 2) return 0;
  chunk_wanted_more_ = 0;
  while (state_ == State::kBody && !parser.is_done()) {
    auto& body = parser.get().body();
    // Set anew on each round, since Beast moves both forward as it writes. What remains in size is
    // free room: a 10-byte chunk leaves 65526 of 65536, so got is 10.
    body.data = parser_->piece.data();
    body.size = parser_->piece.size();
    beast::error_code ec;
    std::size_t n =
        parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    used += n;
    std::size_t got = parser_->piece.size() - body.size;
    if (got > 0) deliver(std::string_view(parser_->piece.data(), got));
    // Not a failure: the piece is full and was delivered above, so the next round offers it empty
    // again.
    if (ec == bhttp::error::need_buffer) continue;
    if (ec == bhttp::error::need_more) {
      chunk_wanted_more_ = bytes.size() - used;
      break;
    }
    if (ec) {
      fail(400, "corpo em partes malformado (" + ec.message() + ")");
      return used;
    }
    // Neither input used nor output made: another round would change nothing and the loop would
    // not end.
    if (n == 0 && got == 0) break;
  }
  if (state_ == State::kBody && parser.is_done()) end_body();
  return used;
}

void RequestReader::deliver(std::string_view piece) {
  // Counts decoded bytes, without chunk framing. A chunked body declares no total, so this is
  // where its limit takes hold.
  body_read_ += piece.size();
  if (body_read_ > limits_.body_bytes || !body_->feed(piece)) {
    body_.reset();
    current_.request.refuse_body();
    current_.keep_alive = false;
    state_ = State::kRefused;
  }
}

void RequestReader::end_body() {
  std::exception_ptr failure;
  if (!body_->finish(&failure)) {
    body_.reset();
    current_.request.refuse_body();
    // The body was read to its end, so the connection stays usable.
    state_ = State::kRefused;
    return;
  }
  // The Body refers to form_being_read_, so it is dropped before the form is moved into the
  // request.
  body_.reset();
  current_.request.set_form(std::move(form_being_read_));
  // A form that failed still gives a finished request; the failure travels with it.
  if (failure) current_.request.set_form_failure(failure);
  state_ = State::kDone;
}

ReadRequest RequestReader::take() {
  ReadRequest request = std::move(current_);
  reset();
  return request;
}

}  // namespace velmora::http
