// Reading requests out of the bytes of a connection, apart from the
// connection itself: the server feeds it what arrives, tests and the fuzz
// target feed it bytes of their own. One request at a time; bytes past the
// end of a request are left for the next (pipelined requests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/chunked_body.h"
#include "http/request.h"
#include "util/program_constants.h"

namespace velmora::http {

struct ReaderLimits {
  // The request line and all header fields together.
  std::size_t header_bytes = std::size_t{64} << 10;
  // The whole body.
  std::uint64_t body_bytes = kRequestBodyLimit;
};

// A URL-encoded body, or one of a type no route reads, at most.
inline constexpr std::size_t kPlainBodyLimit = std::size_t{1} << 20;

// The request read, and what its connection may do after the answer.
struct ReadRequest {
  Request request;
  bool keep_alive = false;  // the connection may carry another request
  bool head_only = false;   // a HEAD request: the answer has no body
};

class RequestReader {
 public:
  // What the route of a request takes from its form; looked up once the
  // head has been read (`head` has no body yet), before any byte of the body
  // is kept.
  using PolicyLookup = std::function<FormPolicy(const Request& head)>;

  RequestReader(ReaderLimits limits, PolicyLookup policy, std::filesystem::path spool_folder);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  enum class State {
    kHead,     // reading the request line and the header fields
    kBody,     // reading the body
    kDone,     // a whole request: take() it
    kRefused,  // the body was refused as too large before its end: take()
               // the request, answer it, and close the connection
    kBad,      // not a request this server reads: answer bad_status() and close
  };
  State state() const { return state_; }

  // Reads what it can of `bytes` (which follow the bytes used by earlier
  // calls) and returns how many it used. Bytes it did not use must be given
  // again, with more after them, at the next call. Only a head not yet whole
  // (less than its limit) and the bytes after the end of a request are left
  // so: every byte of a body is taken in. Uses nothing in kDone, kRefused
  // and kBad.
  std::size_t feed(std::string_view bytes);

  // Whether any byte of the current request has arrived.
  bool started() const { return started_; }
  // Once the head is read: whether the client waits for "100 Continue"
  // before it sends the body.
  bool wants_continue() const { return wants_continue_; }
  // In kBad: the status to answer and a description for the log. 431 for
  // a head, or a chunked body's trailer, over the head's limit; 400 for
  // anything malformed, a chunk-size line over kChunkLineLimit, and a
  // transfer coding other than a single "chunked".
  int bad_status() const { return bad_status_; }
  const std::string& bad_reason() const { return bad_reason_; }

  // In kDone or kRefused: the request; the reader then waits for the next one.
  ReadRequest take();

 private:
  class Body;
  void read_head_done();
  std::size_t feed_head(std::string_view bytes);
  std::size_t feed_body(std::string_view bytes);
  std::size_t feed_chunks(std::string_view bytes);
  void deliver(std::string_view piece);
  void end_body();
  void fail(int status, std::string reason);
  void reset();

  ReaderLimits limits_;
  PolicyLookup policy_lookup_;
  std::filesystem::path spool_folder_;
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::unique_ptr<Body> body_;
  State state_ = State::kHead;
  ReadRequest current_;
  Form form_being_read_;
  FormPolicy policy_;
  bool started_ = false;
  bool wants_continue_ = false;
  std::optional<ChunkedBodyDecoder> chunks_;  // of a chunked body
  std::uint64_t body_left_ = 0;               // of a body of declared length
  std::uint64_t body_read_ = 0;
  int bad_status_ = 0;
  std::string bad_reason_;
};

}  // namespace velmora::http
