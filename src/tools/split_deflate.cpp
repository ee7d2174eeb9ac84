#include "tools/split_deflate.h"

#include <algorithm>
#include <string_view>

#include "util/result.h"

namespace velmora::tools {
namespace {

// The deflater is the writer's output pipeline: a failure can only leave it
// as an exception, which the page's writer returns.
[[noreturn]] void compression_failed() {
  throw ErrorException(Error(ErrorKind::kSystem, "compressão da página falhou"));
}

constexpr int kRawDeflate = -15;  // window bits: a 32 KiB window, no zlib framing
constexpr int kMemoryLevel = 8;
constexpr std::size_t kWindow = std::size_t{1} << 15;
constexpr std::size_t kOutPiece = std::size_t{64} << 10;

void start_deflate(z_stream& stream) {
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflate, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    compression_failed();
  }
}

// Runs `stream` over `length` bytes at `data` with `flush`, handing each
// piece of output to `out`.
template <typename Out>
void run_deflate(z_stream& stream, const unsigned char* data, std::size_t length, int flush,
                 std::vector<unsigned char>& buffer, Out out) {
  buffer.resize(kOutPiece);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  for (;;) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    const int status = deflate(&stream, flush);
    if (status == Z_STREAM_ERROR) compression_failed();
    out(buffer.data(), buffer.size() - stream.avail_out);
    // Done when the input is taken and the flush is complete (output room
    // left over), or the stream has ended.
    if (status == Z_STREAM_END || (stream.avail_in == 0 && stream.avail_out != 0)) return;
  }
}

// Feeds a large piece to zlib in parts that its 32-bit counts hold.
template <typename Each>
void in_parts(const unsigned char* data, std::size_t length, Each each) {
  constexpr std::size_t kPart = std::size_t{1} << 30;
  do {
    const std::size_t n = std::min(length, kPart);
    each(data, n, n == length);
    data += n;
    length -= n;
  } while (length > 0);
}

}  // namespace

std::shared_ptr<const std::string> SharedBlocks::blocks_of(const unsigned char* data,
                                                           std::size_t length) {
  const std::string_view piece(reinterpret_cast<const char*>(data), length);
  const std::size_t hash = std::hash<std::string_view>{}(piece);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [first, last] = entries_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (it->second.piece == piece) return it->second.blocks;
    }
  }
  // Compressed outside the lock; two workers meeting a new piece at once may
  // both compress it, and the first to finish keeps it.
  auto blocks = std::make_shared<std::string>();
  z_stream stream{};
  start_deflate(stream);
  std::vector<unsigned char> buffer;
  try {
    in_parts(data, length, [&](const unsigned char* part, std::size_t n, bool last) {
      run_deflate(stream, part, n, last ? Z_SYNC_FLUSH : Z_NO_FLUSH, buffer,
                  [&](const unsigned char* out, std::size_t got) {
                    blocks->append(reinterpret_cast<const char*>(out), got);
                  });
    });
  } catch (...) {
    deflateEnd(&stream);
    throw;
  }
  deflateEnd(&stream);
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ + length + blocks->size() <= max_bytes_) {
    held_ += length + blocks->size();
    entries_.emplace(hash, Entry{std::string(piece), blocks});
  }
  return blocks;
}

MemberDeflater::MemberDeflater(DeflatedMember& member, SharedBlocks& shared)
    : Pipeline("deflate", nullptr), member_(member), shared_(shared) {
  start_deflate(stream_);
}

MemberDeflater::~MemberDeflater() { deflateEnd(&stream_); }

void MemberDeflater::deflate_into_member(const unsigned char* data, std::size_t length, int flush) {
  in_parts(data, length, [&](const unsigned char* part, std::size_t n, bool last) {
    run_deflate(stream_, part, n, last ? flush : Z_NO_FLUSH, out_,
                [&](const unsigned char* out, std::size_t got) { member_.append(out, got); });
  });
}

void MemberDeflater::write(unsigned char const* data, size_t length) {
  crc_ = static_cast<std::uint32_t>(
      crc32_z(crc_, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
  size_ += length;
  if (length < SharedBlocks::kMinPiece) return deflate_into_member(data, length, Z_NO_FLUSH);
  // The page's stream so far ends on a byte boundary, the piece's blocks
  // follow, and the page goes on with the piece's last 32 KiB as its history:
  // all that a later match may reach back to.
  deflate_into_member(nullptr, 0, Z_SYNC_FLUSH);
  const std::shared_ptr<const std::string> blocks = shared_.blocks_of(data, length);
  member_.append(reinterpret_cast<const unsigned char*>(blocks->data()), blocks->size());
  if (deflateSetDictionary(&stream_, data + length - kWindow, static_cast<uInt>(kWindow)) != Z_OK) {
    compression_failed();
  }
}

void MemberDeflater::done() {
  deflate_into_member(nullptr, 0, Z_FINISH);
  member_.crc = crc_;
  member_.size = size_;
}

}  // namespace velmora::tools
