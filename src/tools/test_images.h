// Images made at test time for the image tool's tests: flat colours, so that
// even large images encode to small files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <vips/vips8>

#include "tools/image_decode.h"

namespace velmora::tools::testing {

// A width x height image of one colour; `colour` has one value per band. It
// records 72 dpi, so that its page is one point per pixel.
inline vips::VImage flat_image(int width, int height, std::vector<double> colour) {
  ensure_vips_started();
  const int bands = static_cast<int>(colour.size());
  vips::VImage image =
      vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands))
          .new_from_image(colour)
          .cast(VIPS_FORMAT_UCHAR);
  const VipsInterpretation interpretation =
      bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  return image.copy(vips::VImage::option()
                        ->set("interpretation", interpretation)
                        ->set("xres", 72 / 25.4)
                        ->set("yres", 72 / 25.4));
}

// A width x height RGB image of noise, the same on every run, so that its
// coded data runs long and a cut or a scratch lands inside it.
inline vips::VImage noise_image(int width, int height) {
  ensure_vips_started();
  const auto band = [&](int seed) {
    return vips::VImage::gaussnoise(
               width, height,
               vips::VImage::option()->set("mean", 128.0)->set("sigma", 50.0)->set("seed", seed))
        .cast(VIPS_FORMAT_UCHAR);
  };
  return vips::VImage::bandjoin({band(1), band(2), band(3)})
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// `image` written in the format of `suffix` (".png", ".jpg[Q=90]", ...).
inline std::string encoded(const vips::VImage& image, const std::string& suffix,
                           vips::VOption* options = nullptr) {
  void* buffer = nullptr;
  std::size_t length = 0;
  image.write_to_buffer(suffix.c_str(), &buffer, &length, options);
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// `content` decoded whole into memory, for reading pixels in any order.
inline vips::VImage loaded(const std::string& content) {
  ensure_vips_started();
  return vips::VImage::new_from_buffer(content.data(), content.size(), "").copy_memory();
}

// The 8-bit values of the pixel at (x, y) of `image`.
inline std::vector<int> pixel_at(const vips::VImage& image, int x, int y) {
  std::vector<int> values;
  for (double v : image.getpoint(x, y)) values.push_back(static_cast<int>(v + 0.5));
  return values;
}

// A 24-bit uncompressed BMP of one colour, written by hand because the BMP
// writer that vips has goes through ImageMagick, which the program keeps off.
inline std::string bmp_file(int width, int height, unsigned char r, unsigned char g,
                            unsigned char b) {
  const int row_bytes = (width * 3 + 3) / 4 * 4;
  const int pixel_bytes = row_bytes * height;
  std::string file;
  auto put16 = [&](int v) {
    file += static_cast<char>(v & 0xFF);
    file += static_cast<char>(v >> 8 & 0xFF);
  };
  auto put32 = [&](int v) {
    put16(v & 0xFFFF);
    put16(v >> 16 & 0xFFFF);
  };
  file += "BM";
  put32(14 + 40 + pixel_bytes);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(width);
  put32(height);
  put16(1);   // planes
  put16(24);  // bits per pixel
  put32(0);   // no compression
  put32(pixel_bytes);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  std::string row(static_cast<std::size_t>(row_bytes), '\0');
  for (int x = 0; x < width; ++x) {
    row[x * 3] = static_cast<char>(b);
    row[x * 3 + 1] = static_cast<char>(g);
    row[x * 3 + 2] = static_cast<char>(r);
  }
  for (int y = 0; y < height; ++y) file += row;
  return file;
}

inline std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

inline void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A small, well-formed PNG whose header declares `width` x `height` pixels:
// a decompression bomb as far as any reader of its header can tell.
inline std::string png_declaring(std::uint32_t width, std::uint32_t height) {
  std::string png = encoded(flat_image(8, 8, {1, 2, 3}), ".png");
  put_be32(png, 16, width);
  put_be32(png, 20, height);
  put_be32(png, 29, crc32_of(std::string_view(png).substr(12, 17)));  // IHDR type and data
  return png;
}

}  // namespace velmora::tools::testing
