/*
 * Turns the bytes of a connection into one request at a time. feed() passes them to a Boost.Beast
 * parser until the head is whole; read_head_done() then builds the Request, settles how the body
 * is framed and looks up the form policy. Body bytes, plain or unwrapped from chunks, go through
 * deliver(), which enforces the body limit and feeds a Body that decodes them into
 * form_being_read_. end_body() moves that form into the request. A final state takes in nothing
 * more; take() hands the request out and resets the reader.
 */
#include "http/request_reader.h"

#include <boost/beast/http/empty_body.hpp>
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

// Only `text` is folded, so `prefix` must already be in lower case.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

bool equals_ci(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && starts_with_ci(text, lower);
}

using HeadMessage = bhttp::request<bhttp::empty_body>;

// The transfer codings of a head, in the order applied, from all of its
// Transfer-Encoding fields; empty list elements count for nothing.
std::vector<std::string_view> transfer_codings(const HeadMessage& message) {
  std::vector<std::string_view> codings;
  for (const auto& field : message) {
    if (field.name() != bhttp::field::transfer_encoding) continue;
    std::string_view list(field.value().data(), field.value().size());
    while (!list.empty()) {
      // Without a comma find() gives npos, which the minimum turns into the rest of the list. A
      // list of " , Chunked ," yields a blank and " Chunked ", so one coding remains after
      // trimming.
      std::size_t comma = std::min(list.find(','), list.size());
      std::string_view coding = list.substr(0, comma);
      list.remove_prefix(std::min(comma + 1, list.size()));
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
        coding.remove_prefix(1);
      }
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
        coding.remove_suffix(1);
      }
      if (!coding.empty()) codings.push_back(coding);
    }
  }
  return codings;
}

}  // namespace

struct RequestReader::Parser {
  // The head only: bodies are framed here, within this reader's limits.
  bhttp::request_parser<bhttp::empty_body> parser;
};

// Where the bytes of a body go: a multipart form, a URL-encoded form, or
// nowhere (a body no route reads, kept to its size; or one the policy drops,
// kept to the body limit alone).
class RequestReader::Body {
 public:
  // Keeps references to `policy` and `form`, so both must outlive this object; the reader passes
  // its own members policy_ and form_being_read_.
  Body(const Headers& headers, const FormPolicy& policy, const std::filesystem::path& spool,
       Form& form)
      : policy_(policy), form_(form) {
    if (policy_.drop_body) return;
    std::string type = headers.get("Content-Type");
    if (starts_with_ci(type, "multipart/form-data")) {
      if (std::optional<std::string> boundary = multipart_boundary(type)) {
        multipart_.emplace(*boundary, policy_, spool, form_);
      } else {
        failure_ = malformed_multipart_body();
      }
    } else if (starts_with_ci(type, "application/x-www-form-urlencoded")) {
      url_encoded_ = true;
    }
  }

  // False once the body is refused as too large.
  bool feed(std::string_view piece) {
    if (multipart_) return multipart_->feed(piece);
    // A malformed or dropped body is still taken in, though not kept, so that the next request is
    // found where this body ends. deliver() holds it to the body limit.
    if (failure_ || policy_.drop_body) return true;
    size_ += piece.size();
    // Counts bodies of unread types too: exactly 1 MiB passes, one byte more is refused.
    if (size_ > kPlainBodyLimit) return false;
    if (url_encoded_) text_.append(piece);
    return true;
  }

  // Once the body has ended: false when it is refused as too large; else
  // the form is complete, or *failure says why it is not.
  bool finish(Status* failure) {
    if (multipart_) {
      *failure = multipart_->finish();
      return true;
    }
    if (failure_) *failure = *failure_;
    if (!url_encoded_ || failure_) return true;
    for (auto& [name, value] : parse_url_encoded(text_)) {
      // The limit applies to the decoded value: "%C3%A7" counts as 2 bytes, not 6.
      if (value.size() > policy_.text_field_limit) return false;
      form_.add_field(std::move(name), std::move(value));
    }
    return true;
  }

 private:
  const FormPolicy& policy_;
  Form& form_;
  std::optional<MultipartFormReader> multipart_;
  bool url_encoded_ = false;
  std::size_t size_ = 0;
  std::string text_;  // a URL-encoded body
  std::optional<Error> failure_;
};

RequestReader::RequestReader(ReaderLimits limits, PolicyLookup policy,
                             std::filesystem::path spool_folder)
    : limits_(limits), policy_lookup_(std::move(policy)), spool_folder_(std::move(spool_folder)) {
  reset();
}

RequestReader::~RequestReader() = default;

void RequestReader::reset() {
  // The body goes first because it refers to form_being_read_ and policy_, which are replaced
  // below.
  body_.reset();
  // A Beast parser reads a single message, so each request gets a new one.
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
  chunks_.reset();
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

std::size_t RequestReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  if (!bytes.empty()) started_ = true;
  if (state_ == State::kHead) used += feed_head(bytes);
  // feed_head() may just have moved the state on, and then the rest of the same bytes goes to the
  // body at once.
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
  // The target is split before it is decoded, so an escaped %3F stays part of the path. For
  // "/a%20b?x=1&y=2" the path is "/a%20b", decoded below to "/a b", and the query holds x and y.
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
  std::vector<std::string_view> codings = transfer_codings(message);
  // Any coding counts as chunked at first; the checks below turn away everything but a single
  // "chunked".
  bool chunked = !codings.empty();
  for (std::string_view coding : codings) {
    if (!equals_ci(coding, "chunked")) {
      return fail(400, "codificação de transferência desconhecida");
    }
  }
  if (codings.size() > 1) return fail(400, "codificação de transferência repetida");
  if (!chunked && !parser_->parser.content_length()) {
    // No body: the request ends with its head.
    state_ = State::kDone;
    return;
  }
  if (!chunked) {
    body_left_ = *parser_->parser.content_length();
    // The declared length alone brings the refusal, before any body byte is used. The connection
    // cannot go on, since those bytes may still follow.
    if (body_left_ > limits_.body_bytes) {
      current_.request.refuse_body();
      current_.keep_alive = false;
      state_ = State::kRefused;
      return;
    }
  }
  // The lookup sees a request with its head only. Without a lookup, the default policy names no
  // file field, so no file is kept.
  policy_ = policy_lookup_ ? policy_lookup_(current_.request) : FormPolicy{};
  wants_continue_ =
      message.version() >= 11 && starts_with_ci(current_.request.header("Expect"), "100-continue");
  body_ =
      std::make_unique<Body>(current_.request.headers(), policy_, spool_folder_, form_being_read_);
  state_ = State::kBody;
  if (chunked) {
    chunks_.emplace(limits_.header_bytes);
  } else if (body_left_ == 0) {
    // No byte will come to trigger the end of an empty body, so it ends here.
    end_body();
  }
}

std::size_t RequestReader::feed_body(std::string_view bytes) {
  if (chunks_) return feed_chunks(bytes);
  std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(body_left_, bytes.size()));
  if (take == 0) return 0;
  body_left_ -= take;
  deliver(bytes.substr(0, take));
  // deliver() may have refused the body; body_ is then gone and must not be finished.
  if (state_ == State::kBody && body_left_ == 0) end_body();
  return take;
}

std::size_t RequestReader::feed_chunks(std::string_view bytes) {
  std::size_t used = 0;
  while (state_ == State::kBody && used < bytes.size()) {
    std::string_view data;
    std::size_t n = chunks_->read(bytes.substr(used), &data);
    used += n;
    if (!data.empty()) deliver(data);
    if (chunks_->failed()) {
      fail(chunks_->bad_status(), chunks_->bad_reason());
    } else if (chunks_->done() && state_ == State::kBody) {
      end_body();
    } else if (n == 0) {
      // The decoder took nothing, so another pass over the same bytes would never end.
      break;
    }
  }
  return used;
}

void RequestReader::deliver(std::string_view piece) {
  body_read_ += piece.size();
  // For a chunked body, which declares no length, this is the check against body_bytes. The sum is
  // tested before feeding, so the piece that crosses the limit never reaches the form.
  if (body_read_ > limits_.body_bytes || !body_->feed(piece)) {
    body_.reset();
    current_.request.refuse_body();
    current_.keep_alive = false;
    state_ = State::kRefused;
  }
}

void RequestReader::end_body() {
  Status failure;
  if (!body_->finish(&failure)) {
    body_.reset();
    current_.request.refuse_body();
    // The body was read to its end, so the connection stays usable.
    state_ = State::kRefused;
    return;
  }
  body_.reset();
  // The form is set even when decoding failed, but Request::form() then throws the failure instead
  // of returning it.
  current_.request.set_form(std::move(form_being_read_));
  if (!failure) current_.request.set_form_failure(failure.error());
  state_ = State::kDone;
}

ReadRequest RequestReader::take() {
  ReadRequest request = std::move(current_);
  // Clears the state and flags as well, so callers must read state() and wants_continue() before
  // take().
  reset();
  return request;
}

}  // namespace velmora::http
