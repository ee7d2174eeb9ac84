/*
 * Decodes PDF predictor rows and LZW data as a stream, passing the result to the next pipeline as
 * it is made. RowDecoder gathers input of whatever length into whole rows, and the PNG and TIFF
 * decoders undo their differences in place through decode_row. LzwDecoder cuts the input into
 * codes, and for each one adds a table entry and then writes out its string. All keep partial
 * input between write() calls, so finish() must come last to complete a short row and end the next
 * pipeline.
 */
#include "tools/stream_decoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velmora::tools {
namespace {

// A row larger than this is no picture or table a PDF holds.
constexpr std::uint64_t kMaxRowBytes = 1 << 24;

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndCode = 257;
constexpr unsigned kFirstTableCode = 258;
constexpr unsigned kMaxCodes = 4096;

unsigned char paeth(int left, int up, int upper_left) {
  const int estimate = left + up - upper_left;
  const int to_left = std::abs(estimate - left);
  const int to_up = std::abs(estimate - up);
  const int to_upper_left = std::abs(estimate - upper_left);
  if (to_left <= to_up && to_left <= to_upper_left) return static_cast<unsigned char>(left);
  if (to_up <= to_upper_left) return static_cast<unsigned char>(up);
  return static_cast<unsigned char>(upper_left);
}

}  // namespace

std::uint64_t PredictorRows::row_bytes() const {
  // Rounds up to whole bytes: 10 samples of one 1-bit component give 17 / 8 = 2. A row over the
  // limit gives 0, the same as an empty one, so callers have a single value to refuse.
  const std::uint64_t bytes = (std::uint64_t{columns} * colors * bits + 7) / 8;
  return bytes > kMaxRowBytes ? 0 : bytes;
}

// `row_size` must be above 0: with an empty row, write() would take no bytes in each turn and its
// loop would not end.
RowDecoder::RowDecoder(const char* name, Pipeline* next, std::size_t row_size)
    : Pipeline(name, next), row_(row_size, 0) {}

void RowDecoder::write(unsigned char const* data, size_t length) {
  while (length > 0) {
    const std::size_t part = std::min(length, row_.size() - filled_);
    std::memcpy(row_.data() + filled_, data, part);
    filled_ += part;
    data += part;
    length -= part;
    if (filled_ == row_.size()) {
      decode_row(row_.data());
      filled_ = 0;
    }
  }
}

void RowDecoder::finish() {
  if (filled_ > 0) {
    std::fill(row_.begin() + static_cast<std::ptrdiff_t>(filled_), row_.end(), 0);
    decode_row(row_.data());
    filled_ = 0;
  }
  getNext()->finish();
}

// The gathered row is one byte longer than the decoded one, for the filter byte. Pixels under a
// byte still look back one whole byte, hence the minimum of 1; three 16-bit components give 6.
// `above_` is sized from `row_bytes_`, which must stay declared before it, and starts as zeros
// because the first row has nothing above it.
PngPredictorDecoder::PngPredictorDecoder(Pipeline* next, PredictorRows rows)
    : RowDecoder("png predictor", next, static_cast<std::size_t>(rows.row_bytes()) + 1),
      row_bytes_(static_cast<std::size_t>(rows.row_bytes())),
      pixel_bytes_(std::max<std::size_t>(1, (std::size_t{rows.colors} * rows.bits + 7) / 8)),
      above_(row_bytes_, 0) {}

void PngPredictorDecoder::decode_row(unsigned char* filtered) {
  unsigned char* row = filtered + 1;
  const unsigned char* up = above_.data();
  const std::size_t bpp = pixel_bytes_;
  switch (filtered[0]) {
    case 1:
      // Going left to right in place, row[i - bpp] is already decoded, as the filter needs. The
      // first pixel has no left neighbour and stays as it is.
      for (std::size_t i = bpp; i < row_bytes_; ++i) row[i] += row[i - bpp];
      break;
    case 2:
      for (std::size_t i = 0; i < row_bytes_; ++i) row[i] += up[i];
      break;
    case 3:
      for (std::size_t i = 0; i < row_bytes_; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        // The sum is made as int, so 200 + 100 halves to 150 instead of wrapping first.
        row[i] += static_cast<unsigned char>((left + up[i]) / 2);
      }
      break;
    case 4:
      for (std::size_t i = 0; i < row_bytes_; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int upper_left = i >= bpp ? up[i - bpp] : 0;
        row[i] += paeth(left, up[i], upper_left);
      }
      break;
    default:  // 0, and unknown filters: the row as it is
      break;
  }
  getNext()->write(row, row_bytes_);
  std::memcpy(above_.data(), row, row_bytes_);
}

TiffPredictorDecoder::TiffPredictorDecoder(Pipeline* next, PredictorRows rows)
    : RowDecoder("tiff predictor", next, static_cast<std::size_t>(rows.row_bytes())),
      row_bytes_(static_cast<std::size_t>(rows.row_bytes())),
      pixel_bytes_(std::size_t{rows.bits} / 8 * rows.colors),
      wide_(rows.bits == 16) {}

void TiffPredictorDecoder::decode_row(unsigned char* row) {
  const std::size_t pixel = pixel_bytes_;
  if (!wide_) {
    for (std::size_t i = pixel; i < row_bytes_; ++i) row[i] += row[i - pixel];
  } else {
    for (std::size_t i = pixel; i + 1 < row_bytes_; i += 2) {
      // Components are big-endian, and the sum wraps at 16 bits because the casts keep its low two
      // bytes.
      const unsigned sum = (row[i] << 8 | row[i + 1]) + (row[i - pixel] << 8 | row[i - pixel + 1]);
      row[i] = static_cast<unsigned char>(sum >> 8);
      row[i + 1] = static_cast<unsigned char>(sum);
    }
  }
  getNext()->write(row, row_bytes_);
}

LzwDecoder::LzwDecoder(Pipeline* next, bool early_change)
    : Pipeline("lzw", next), early_(early_change ? 1 : 0) {
  table_.reserve(kMaxCodes - kFirstTableCode);
}

void LzwDecoder::write(unsigned char const* data, size_t length) {
  for (size_t i = 0; i < length && !ended_; ++i) {
    // Fewer than 12 bits are left over from earlier bytes, so adding 8 fits well within 32.
    bits_ = bits_ << 8 | data[i];
    bit_count_ += 8;
    while (bit_count_ >= width_ && !ended_) {
      bit_count_ -= width_;
      const unsigned code = (bits_ >> bit_count_) & ((1U << width_) - 1);
      bits_ &= (1U << bit_count_) - 1;
      take_code(code);
    }
  }
}

// Leftover bits too few for a code are dropped, and data without an end code is accepted.
void LzwDecoder::finish() { getNext()->finish(); }

void LzwDecoder::take_code(unsigned code) {
  if (code == kClearCode) {
    table_.clear();
    width_ = 9;
    previous_ = kClearCode;
    return;
  }
  if (code == kEndCode) {
    ended_ = true;
    return;
  }
  // The first code after a clear has no string before it, so it adds no entry.
  if (previous_ != kClearCode) {
    // The new entry is the previous string and the first byte of this one,
    // which, for the code the encoder is making just now, is the previous
    // string's own first byte.
    const std::size_t size = table_.size();
    auto first_of = [&](unsigned c) { return c < 256 ? c : table_[c - kFirstTableCode].first; };
    unsigned next = code;
    if (code >= kFirstTableCode) {
      const std::size_t index = code - kFirstTableCode;
      if (index > size) throw std::runtime_error("LZW: código fora da tabela");
      next = index == size ? first_of(previous_) : first_of(code);
    }
    // The last entry that fits is code 4095. Once it exists, only a clear or an end code is
    // accepted, as both return before this point.
    const unsigned added = static_cast<unsigned>(kFirstTableCode + size);
    if (added == kMaxCodes) throw std::runtime_error("LZW: tabela cheia");
    const std::uint16_t length = previous_ < 256 ? 1 : table_[previous_ - kFirstTableCode].length;
    table_.push_back({static_cast<std::uint16_t>(previous_), static_cast<unsigned char>(next),
                      static_cast<unsigned char>(first_of(previous_)),
                      static_cast<std::uint16_t>(length + 1)});
    // The width grows for the code after this one. With the early change that happens once 510 is
    // added; without it, once 511 is, as the next code may then be 512, the first to need 10 bits.
    const unsigned change = added + early_;
    if (change == 511 || change == 1023 || change == 2047) ++width_;
  }
  // Comes after the new entry, since `code` may be that entry: 65 then 258 adds "AA" as 258 and
  // writes it.
  emit(code);
  previous_ = code;
}

void LzwDecoder::emit(unsigned code) {
  if (code < 256) {
    const unsigned char byte = static_cast<unsigned char>(code);
    getNext()->write(&byte, 1);
    return;
  }
  // Catches a table code straight after a clear, which skipped the check in take_code.
  if (code - kFirstTableCode >= table_.size()) {
    throw std::runtime_error("LZW: código fora da tabela");
  }
  const Entry& entry = table_[code - kFirstTableCode];
  out_.resize(entry.length);
  unsigned at = code;
  // Prefixes lead from the last byte back to the first, so the string is filled from its end; the
  // stored length tells where that is.
  for (std::size_t i = entry.length; i-- > 0;) {
    if (at < 256) {
      out_[i] = static_cast<unsigned char>(at);
      break;
    }
    const Entry& part = table_[at - kFirstTableCode];
    out_[i] = part.last;
    at = part.prefix;
  }
  getNext()->write(out_.data(), out_.size());
}

}  // namespace velmora::tools
