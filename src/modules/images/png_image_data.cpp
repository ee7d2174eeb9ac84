#include "modules/images/png_image_data.h"

#include <zlib.h>

#include <array>
#include <cstdint>

namespace velmora::tools {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1A\n";
constexpr std::size_t kChunkFrame = 12;  // length, type and checksum
constexpr unsigned kLastFilterType = 4;  // Paeth
constexpr int kColourGrey = 0;
constexpr int kColourRgb = 2;

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

const Bytef* bytes_of(std::string_view text) { return reinterpret_cast<const Bytef*>(text.data()); }

// Inflates `zlib` and tells whether it ends, with its checksum, after exactly
// `rows` rows of `stride` bytes, each starting with a PNG filter type.
bool rows_inflate_whole(const std::string& zlib, std::uint64_t rows, std::uint64_t stride) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  stream.next_in = const_cast<Bytef*>(bytes_of(zlib));
  stream.avail_in = static_cast<uInt>(zlib.size());
  const std::uint64_t expected = rows * stride;
  std::uint64_t produced = 0;
  std::uint64_t next_filter = 0;  // offset of the next row's filter byte
  std::array<Bytef, 64 * 1024> out;
  for (;;) {
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return false;
    const std::uint64_t got = out.size() - stream.avail_out;
    if (produced + got > expected) return false;
    for (; next_filter < produced + got; next_filter += stride) {
      if (out[next_filter - produced] > kLastFilterType) return false;
    }
    produced += got;
    if (status == Z_STREAM_END) return produced == expected && stream.avail_in == 0;
    // Input left over with no output made means the stream cannot go on.
    if (got == 0 && stream.avail_in == 0) return false;
  }
}

}  // namespace

std::optional<PngImageData> png_image_data(std::string_view content) {
  if (content.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  // The chunk sizes are 32-bit: a larger upload is not walked.
  if (content.size() > UINT32_MAX) return std::nullopt;
  PngImageData data;
  bool header = false;
  bool idat_done = false;  // the IDAT chunks are one run
  std::string_view last_type;
  std::size_t at = kSignature.size();
  for (;;) {
    if (content.size() - at < kChunkFrame) return std::nullopt;
    const std::uint32_t length = read_be32(content, at);
    if (length > content.size() - at - kChunkFrame) return std::nullopt;
    const std::string_view typed = content.substr(at + 4, 4 + std::size_t{length});
    const std::string_view type = typed.substr(0, 4);
    const std::string_view body = typed.substr(4);
    const std::uint32_t checksum = read_be32(content, at + 8 + length);
    if (crc32(0, bytes_of(typed), static_cast<uInt>(typed.size())) != checksum) {
      return std::nullopt;
    }
    at += kChunkFrame + length;

    if (!header) {
      if (type != "IHDR" || length != 13) return std::nullopt;
      const std::uint32_t width = read_be32(body, 0);
      const std::uint32_t height = read_be32(body, 4);
      const int depth = static_cast<unsigned char>(body[8]);
      const int colour = static_cast<unsigned char>(body[9]);
      const bool plain = body[10] == 0 && body[11] == 0 && body[12] == 0;  // no interlace
      if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
      if (depth != 8 || (colour != kColourGrey && colour != kColourRgb) || !plain) {
        return std::nullopt;
      }
      data.width = static_cast<int>(width);
      data.height = static_cast<int>(height);
      data.colors = colour == kColourGrey ? 1 : 3;
      header = true;
    } else if (type == "IDAT") {
      if (idat_done) return std::nullopt;
      data.zlib.append(body);
    } else if (type == "IEND") {
      break;
    } else if (type == "tRNS" || type == "IHDR") {
      // A transparent colour turns into white on decoding.
      return std::nullopt;
    } else if (type != "PLTE" && (type[0] & 0x20) == 0) {
      // A critical chunk of unknown meaning (a lower-case first letter marks
      // an ancillary one); PLTE of an RGB image is only a suggestion.
      return std::nullopt;
    }
    if (last_type == "IDAT" && type != "IDAT") idat_done = true;
    last_type = type;
  }
  if (data.zlib.empty()) return std::nullopt;
  const std::uint64_t stride = std::uint64_t(data.width) * std::uint64_t(data.colors) + 1;
  if (!rows_inflate_whole(data.zlib, std::uint64_t(data.height), stride)) return std::nullopt;
  return data;
}

}  // namespace velmora::tools
