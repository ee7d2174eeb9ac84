#include "http/chunked_body.h"

#include <algorithm>

#include "util/hex.h"

namespace velmora::http {
namespace {

// A line may hold no control character but the tab: a lone CR or LF inside
// a line would let two readers of the same bytes cut them differently.
bool has_control(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

std::string size_text(std::size_t bytes) {
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

constexpr std::string_view kMalformed = "corpo em partes malformado";

}  // namespace

void ChunkedBodyDecoder::fail(int status, std::string reason) {
  state_ = State::kBad;
  bad_status_ = status;
  bad_reason_ = std::move(reason);
  line_.clear();
}

std::size_t ChunkedBodyDecoder::read(std::string_view bytes, std::string_view* data) {
  *data = {};
  std::size_t used = 0;
  while (used < bytes.size()) {
    std::string_view rest = bytes.substr(used);
    if (state_ == State::kDone || state_ == State::kBad) return used;
    if (state_ == State::kData) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left_, rest.size()));
      *data = rest.substr(0, n);
      chunk_left_ -= n;
      if (chunk_left_ == 0) state_ = State::kDataEnd;
      return used + n;
    }
    // A line: a chunk's size, the CRLF after its data, or a trailer field.
    std::size_t limit = state_ == State::kSize      ? kChunkLineLimit + 2
                        : state_ == State::kDataEnd ? 2
                                                    : trailer_limit_ - trailer_bytes_;
    std::size_t end = rest.find('\n');
    std::size_t take = end == std::string_view::npos ? rest.size() : end + 1;
    used += take;
    if (line_.size() + take > limit) {
      if (state_ == State::kSize) {
        fail(400, "linha de tamanho de parte acima de " + size_text(kChunkLineLimit));
      } else if (state_ == State::kDataEnd) {
        fail(400, std::string(kMalformed) + " (parte maior que seu tamanho)");
      } else {
        fail(431, "campos finais do corpo em partes acima de " + size_text(trailer_limit_));
      }
      return used;
    }
    line_.append(rest.substr(0, take));
    if (end == std::string_view::npos) return used;
    if (line_.size() < 2 || line_[line_.size() - 2] != '\r') {
      fail(400, std::string(kMalformed) + " (linha sem CRLF)");
      return used;
    }
    if (state_ == State::kTrailer) trailer_bytes_ += line_.size();
    line_.resize(line_.size() - 2);
    end_line();
  }
  return used;
}

void ChunkedBodyDecoder::end_line() {
  if (has_control(line_)) {
    fail(400, std::string(kMalformed) + " (caractere de controle)");
    return;
  }
  switch (state_) {
    case State::kSize:
      read_size_line();
      break;
    case State::kDataEnd:
      if (!line_.empty())
        return fail(400, std::string(kMalformed) + " (parte maior que seu tamanho)");
      state_ = State::kSize;
      break;
    case State::kTrailer:
      read_trailer_line();
      break;
    default:
      break;
  }
  line_.clear();
}

void ChunkedBodyDecoder::read_size_line() {
  std::string_view line = line_;
  std::uint64_t size = 0;
  std::size_t digits = 0;
  for (; digits < line.size() && hex_digit_value(line[digits]) >= 0; ++digits) {
    if (size >> 60) return fail(400, std::string(kMalformed) + " (tamanho de parte grande demais)");
    size = size * 16 + static_cast<std::uint64_t>(hex_digit_value(line[digits]));
  }
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // Extensions (";name=value") say nothing this server uses.
  if (digits == 0 || (!rest.empty() && rest.front() != ';')) {
    return fail(400, std::string(kMalformed) + " (linha de tamanho inválida)");
  }
  chunk_left_ = size;
  state_ = size > 0 ? State::kData : State::kTrailer;
}

void ChunkedBodyDecoder::read_trailer_line() {
  if (line_.empty()) {
    state_ = State::kDone;
    return;
  }
  // Trailer fields are read and dropped; they must still be fields.
  std::size_t colon = line_.find(':');
  if (colon == 0 || colon == std::string::npos || line_.front() == ' ' || line_.front() == '\t') {
    fail(400, std::string(kMalformed) + " (campo final inválido)");
  }
}

}  // namespace velmora::http
