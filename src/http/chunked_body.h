// Reading a chunked request body out of the bytes of a connection: the
// chunk-size lines, the chunk data and the trailer. Every byte it is given
// is taken in, up to the end of the body, so that a connection never keeps
// bytes that wait for a line to end: what a line holds is kept here, within
// its limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::http {

// A chunk-size line with its extensions, at most (its CRLF not counted).
inline constexpr std::size_t kChunkLineLimit = std::size_t{4} << 10;

class ChunkedBodyDecoder {
 public:
  // `trailer_limit`: the trailer's field lines together, CRLFs included.
  explicit ChunkedBodyDecoder(std::size_t trailer_limit) : trailer_limit_(trailer_limit) {}

  // Reads from the front of `bytes` and returns how many it used. When some
  // of them were chunk data, *data is that slice of `bytes` (it is then the
  // last thing read: call again for the rest); otherwise it is empty. Uses
  // every byte it is given until the body ends, and none after its end
  // (they belong to the next request) or after a failure.
  std::size_t read(std::string_view bytes, std::string_view* data);

  bool done() const { return state_ == State::kDone; }
  bool failed() const { return state_ == State::kBad; }
  // Once failed: 400 for a malformed body or an overlong chunk-size line,
  // 431 for a trailer over its limit, and a description for the log.
  int bad_status() const { return bad_status_; }
  const std::string& bad_reason() const { return bad_reason_; }

 private:
  enum class State { kSize, kData, kDataEnd, kTrailer, kDone, kBad };
  // Takes bytes of the current line; true once the line is whole (in line_,
  // its CRLF removed). `limit` bounds the line, CRLF included.
  bool take_line(std::string_view bytes, std::size_t limit, std::size_t* used);
  void end_line();
  void read_size_line();
  void read_trailer_line();
  void fail(int status, std::string reason);

  std::size_t trailer_limit_;
  State state_ = State::kSize;
  std::string line_;
  std::uint64_t chunk_left_ = 0;
  std::size_t trailer_bytes_ = 0;
  int bad_status_ = 0;
  std::string bad_reason_;
};

}  // namespace velmora::http
