// BMP through stb_image, a small decoder that reads nothing but the file in
// memory, built here for BMP alone.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "modules/images/image_decode.h"

namespace velmora::tools {
namespace {

const stbi_uc* bytes_of(std::string_view content) {
  return reinterpret_cast<const stbi_uc*>(content.data());
}

Error damaged_bmp() {
  return Error(ErrorKind::kInvalid, std::string("BMP danificado: ") + stbi_failure_reason());
}

std::uint32_t le(std::string_view content, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(content[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Whether the rows of an uncompressed BMP are all in the file: stb_image
// reads past the end as zeros, which would make a cut file a black one.
bool rows_are_all_there(std::string_view content, const BmpHeader& header) {
  constexpr std::uint32_t kRgb = 0;
  constexpr std::uint32_t kBitFields = 3;
  constexpr std::size_t kFileHeader = 14;
  if (content.size() < kFileHeader + 4) return false;
  const std::uint32_t info_size = le(content, 14, 4);
  if (content.size() < (info_size == 12 ? 26 : 34)) return false;
  const std::uint32_t bits = le(content, info_size == 12 ? 24 : 28, 2);
  if (info_size != 12) {
    const std::uint32_t compression = le(content, 30, 4);
    if (compression != kRgb && compression != kBitFields) return true;  // coded rows
  }
  const std::uint64_t row = (std::uint64_t(header.width) * bits + 31) / 32 * 4;
  return le(content, 10, 4) + row * std::uint64_t(header.height) <= content.size();
}

}  // namespace

Result<BmpHeader> read_bmp_header(std::string_view content) {
  if (content.size() > INT_MAX) return Error(ErrorKind::kInvalid, "BMP grande demais");
  BmpHeader header;
  if (stbi_info_from_memory(bytes_of(content), static_cast<int>(content.size()), &header.width,
                            &header.height, &header.channels) == 0) {
    return damaged_bmp();
  }
  return header;
}

Result<vips::VImage> decode_bmp(std::string_view content) {
  const Result<BmpHeader> header = read_bmp_header(content);
  if (!header) return header.error();
  if (!rows_are_all_there(content, *header)) {
    return Error(ErrorKind::kInvalid, "BMP incompleto: o arquivo acaba antes dos pixels");
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes_of(content), static_cast<int>(content.size()),
                                          &width, &height, &channels, 0);
  if (pixels == nullptr) return damaged_bmp();
  const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(channels);
  VipsImage* image =
      vips_image_new_from_memory(pixels, size, width, height, channels, VIPS_FORMAT_UCHAR);
  if (image == nullptr) {
    stbi_image_free(pixels);
    throw vips::VError();
  }
  // The pixels live as long as the image that shows them.
  g_signal_connect(image, "postclose",
                   G_CALLBACK(+[](VipsImage*, gpointer data) { stbi_image_free(data); }), pixels);
  return vips::VImage(image).copy(
      vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace velmora::tools
