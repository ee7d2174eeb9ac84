// Images made at test time for the image tool's tests: flat colours, so that
// even large images encode to small files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <vips/vips8>

#include "modules/images/image_decode.h"

namespace velmora::tools::testing {

// A width x height image of one colour; `colour` has one value per band. It
// records 72 dpi, so that its page is one point per pixel.
inline vips::VImage flat_image(int width, int height, const std::vector<double>& colour) {
  (void)ensure_vips_started();  // a failure shows in the libvips call that follows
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
  (void)ensure_vips_started();  // a failure shows in the libvips call that follows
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
  (void)ensure_vips_started();  // a failure shows in the libvips call that follows
  return vips::VImage::new_from_buffer(content.data(), content.size(), "").copy_memory();
}

// The 8-bit values of the pixel at (x, y) of `image`.
inline std::vector<int> pixel_at(const vips::VImage& image, int x, int y) {
  std::vector<int> values;
  for (double v : image.getpoint(x, y)) values.push_back(static_cast<int>(std::lround(v)));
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

// A TIFF structure whose first IFD holds only the orientation tag, SHORT
// `value`: the data of an Exif block after its "Exif" prefix.
inline std::string exif_orientation(int value, bool big_endian = false) {
  auto u16 = [&](int v) {
    std::string b(2, '\0');
    b[big_endian ? 0 : 1] = static_cast<char>(v >> 8);
    b[big_endian ? 1 : 0] = static_cast<char>(v & 0xFF);
    return b;
  };
  auto u32 = [&](std::uint32_t v) {
    return big_endian ? u16(static_cast<int>(v >> 16)) + u16(static_cast<int>(v & 0xFFFF))
                      : u16(static_cast<int>(v & 0xFFFF)) + u16(static_cast<int>(v >> 16));
  };
  return std::string(big_endian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) +
         u32(1) + u16(value) + u16(0) + u32(0);
}

// The little-endian TIFF `tiff` (as vips writes it) with the SHORT tag `tag`
// set to `value` in its first IFD: the IFD is written again at the end of the
// file, with the tag among its entries, and the header points to it.
inline std::string tiff_with_tag(std::string tiff, int tag, int value) {
  auto u16 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(tiff[at]) |
                            static_cast<unsigned char>(tiff[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  };
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  const std::size_t ifd = u32(4);
  const int count = u16(ifd);
  std::vector<std::string> entries;
  for (int i = 0; i < count; ++i) {
    const std::string entry = tiff.substr(ifd + 2 + 12 * i, 12);
    if (u16(ifd + 2 + 12 * i) != tag) entries.push_back(entry);
  }
  std::string added;
  put(added, static_cast<std::uint32_t>(tag), 2);
  put(added, 3, 2);
  put(added, 1, 4);
  put(added, static_cast<std::uint32_t>(value), 2);
  put(added, 0, 2);
  entries.push_back(added);
  std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    auto tag_of = [](const std::string& e) {
      return static_cast<unsigned char>(e[0]) | static_cast<unsigned char>(e[1]) << 8;
    };
    return tag_of(a) < tag_of(b);
  });
  const std::uint32_t next = u32(ifd + 2 + 12 * count);
  if (tiff.size() % 2 != 0) tiff += '\0';  // IFDs start on a word boundary
  const auto at = static_cast<std::uint32_t>(tiff.size());
  put(tiff, static_cast<std::uint32_t>(entries.size()), 2);
  for (const std::string& entry : entries) tiff += entry;
  put(tiff, next, 4);
  for (int i = 0; i < 4; ++i) tiff[4 + i] = static_cast<char>(at >> (8 * i) & 0xFF);
  return tiff;
}

// `image` (".jpg", ".png" or ".webp" content from vips, or any TIFF) with the
// orientation tag `value` added the way cameras and phones write it: an Exif
// APP1 segment right after a JPEG's start, an eXIf chunk after a PNG's
// header, an EXIF chunk of an extended WebP; a TIFF gets the tag from vips.
inline std::string with_orientation(const vips::VImage& image, const std::string& suffix,
                                    int value) {
  const std::string exif = exif_orientation(value);
  if (suffix.starts_with(".jpg")) {
    std::string jpeg = encoded(image, suffix);
    const std::string data = std::string("Exif\0\0", 6) + exif;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>((data.size() + 2) >> 8);
    segment += static_cast<char>((data.size() + 2) & 0xFF);
    return jpeg.insert(2, segment + data);
  }
  if (suffix.starts_with(".png")) {
    std::string png = encoded(image, suffix);
    std::string chunk(4, '\0');
    put_be32(chunk, 0, static_cast<std::uint32_t>(exif.size()));
    chunk += "eXIf" + exif + std::string(4, '\0');
    put_be32(chunk, chunk.size() - 4, crc32_of(std::string_view(chunk).substr(4, 4 + exif.size())));
    return png.insert(33, chunk);  // after the signature and IHDR
  }
  if (suffix.starts_with(".webp")) {
    const std::string written = encoded(image, suffix);
    auto le = [](std::uint32_t v, int bytes) {
      std::string b;
      for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
      return b;
    };
    // The picture's own chunks, without the metadata vips may have written.
    std::string picture;
    for (std::size_t at = 12; at + 8 <= written.size();) {
      const std::string type = written.substr(at, 4);
      std::uint32_t length = 0;
      for (int i = 3; i >= 0; --i)
        length = length << 8 | static_cast<unsigned char>(written[at + 4 + i]);
      const std::size_t whole = 8 + length + (length & 1);
      if (type == "VP8 " || type == "VP8L" || type == "ALPH") picture += written.substr(at, whole);
      at += whole;
    }
    const std::string header = std::string("\x08\0\0\0", 4) +
                               le(static_cast<std::uint32_t>(image.width() - 1), 3) +
                               le(static_cast<std::uint32_t>(image.height() - 1), 3);
    std::string body = "WEBPVP8X" + le(10, 4) + header + picture + "EXIF" +
                       le(static_cast<std::uint32_t>(exif.size()), 4) + exif;
    if (exif.size() % 2 != 0) body += '\0';
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
  }
  return tiff_with_tag(encoded(image, suffix), 0x0112, value);
}

// A width x height RGB image of four flat quarters: red at the top left,
// green at the top right, blue at the bottom left and yellow at the bottom
// right, as stored. 72 dpi.
inline vips::VImage quarters_image(int width, int height) {
  const int w = width / 2;
  const int h = height / 2;
  const vips::VImage top =
      flat_image(w, h, {255, 0, 0})
          .join(flat_image(width - w, h, {0, 255, 0}), VIPS_DIRECTION_HORIZONTAL);
  const vips::VImage bottom =
      flat_image(w, height - h, {0, 0, 255})
          .join(flat_image(width - w, height - h, {255, 255, 0}), VIPS_DIRECTION_HORIZONTAL);
  return top.join(bottom, VIPS_DIRECTION_VERTICAL)
      .copy(vips::VImage::option()
                ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                ->set("xres", 72 / 25.4)
                ->set("yres", 72 / 25.4));
}

}  // namespace velmora::tools::testing
