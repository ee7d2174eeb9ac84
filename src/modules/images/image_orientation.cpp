#include "modules/images/image_orientation.h"

#include <cstdint>
#include <optional>

namespace velmora::tools {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

// Unsigned integers of `bytes`, in the byte order of a TIFF structure; no
// value past its end.
class Reader {
 public:
  Reader(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  std::optional<std::uint64_t> read(std::uint64_t at, int size) const {
    if (at > bytes_.size() || bytes_.size() - at < static_cast<std::uint64_t>(size)) {
      return std::nullopt;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[at + (big_endian_ ? i : size - 1 - i)]);
      value = value << 8 | byte;
    }
    return value;
  }

 private:
  std::string_view bytes_;
  bool big_endian_;
};

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  return *Reader(bytes, true).read(at, 4);
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return *Reader(bytes, false).read(at, 4);
}

int valid(std::optional<std::uint64_t> value) {
  return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : kUpright;
}

// The tag in the first IFD of the TIFF structure `tiff` (a TIFF file, or the
// data of an Exif block), classic or BigTIFF.
int tiff_orientation(std::string_view tiff) {
  if (tiff.size() < 8 || (tiff.substr(0, 2) != "II" && tiff.substr(0, 2) != "MM")) {
    return kUpright;
  }
  const Reader read(tiff, tiff[0] == 'M');
  const std::optional<std::uint64_t> magic = read.read(2, 2);
  const bool big = magic == 43u;
  if (magic != 42u && !big) return kUpright;
  // Classic: 2-byte entry count, 12-byte entries with a 4-byte count and
  // value; BigTIFF: 8-byte count, 20-byte entries with 8-byte count and value.
  const std::optional<std::uint64_t> ifd = big ? read.read(8, 8) : read.read(4, 4);
  if (!ifd) return kUpright;
  const std::optional<std::uint64_t> entries = read.read(*ifd, big ? 8 : 2);
  if (!entries) return kUpright;
  const std::uint64_t first = *ifd + (big ? 8 : 2);
  const std::uint64_t entry_size = big ? 20 : 12;
  const std::uint64_t value_at = big ? 12 : 8;
  for (std::uint64_t i = 0; i < *entries && first + i * entry_size < tiff.size(); ++i) {
    const std::uint64_t entry = first + i * entry_size;
    if (read.read(entry, 2) != kOrientationTag) continue;
    const std::optional<std::uint64_t> type = read.read(entry + 2, 2);
    if (type == kShort) return valid(read.read(entry + value_at, 2));
    if (type == kLong) return valid(read.read(entry + value_at, 4));
    return kUpright;
  }
  return kUpright;
}

// An Exif block: "Exif", two zero bytes, then a TIFF structure. WebP writers
// differ on whether the prefix is there.
int exif_orientation(std::string_view exif) {
  static constexpr std::string_view kPrefix("Exif\0\0", 6);
  if (exif.substr(0, kPrefix.size()) == kPrefix) exif.remove_prefix(kPrefix.size());
  return tiff_orientation(exif);
}

int jpeg_orientation(std::string_view jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    // The scan's coded data follows its header: no more metadata.
    if (marker == 0xDA || marker == 0xD9) break;
    const std::size_t length =
        static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    const std::string_view data = jpeg.substr(at + 4, length - 2);
    if (marker == 0xE1 && data.starts_with(std::string_view("Exif\0\0", 6))) {
      return exif_orientation(data);
    }
    at += 2 + length;
  }
  return kUpright;
}

int png_orientation(std::string_view png) {
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    const std::string_view type = png.substr(at + 4, 4);
    if (length > png.size() - at - 12) break;
    if (type == "eXIf") return tiff_orientation(png.substr(at + 8, length));
    if (type == "IEND") break;
    at += 12 + std::size_t{length};
  }
  return kUpright;
}

int webp_orientation(std::string_view webp) {
  std::size_t at = 12;
  while (at + 8 <= webp.size()) {
    const std::uint32_t length = le32(webp, at + 4);
    if (length > webp.size() - at - 8) break;
    if (webp.substr(at, 4) == "EXIF") return exif_orientation(webp.substr(at + 8, length));
    at += 8 + std::size_t{length} + (length & 1);
  }
  return kUpright;
}

}  // namespace

int orientation_tag(std::string_view content) {
  if (content.starts_with("\xFF\xD8")) return jpeg_orientation(content);
  if (content.starts_with("\x89PNG\r\n\x1A\n")) return png_orientation(content);
  if (content.size() >= 12 && content.starts_with("RIFF") && content.substr(8, 4) == "WEBP") {
    return webp_orientation(content);
  }
  return tiff_orientation(content);
}

}  // namespace velmora::tools
