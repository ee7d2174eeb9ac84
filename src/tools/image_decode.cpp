#include "tools/image_decode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace velmora::tools {
namespace {

constexpr double kMillimetresPerInch = 25.4;

bool starts_with(std::string_view content, std::string_view signature) {
  return content.substr(0, signature.size()) == signature;
}

std::uint32_t read_le32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

Error invalid(std::string text) { return Error(ErrorKind::kInvalid, std::move(text)); }

Status refuse_pixel_count(std::uint64_t width, std::uint64_t height) {
  if (width * height > kMaxImagePixels) {
    return invalid("imagem com pixels demais: " + std::to_string(width) + " x " +
                   std::to_string(height));
  }
  return Status();
}

// The resolution a BMP's info header records, in pixels per metre; none for
// the old OS/2 header or a value of 0.
std::optional<double> bmp_recorded_dpi(std::string_view content, bool vertical) {
  constexpr std::size_t kInfoHeaderSize = 40;
  if (content.size() < 14 + kInfoHeaderSize || read_le32(content, 14) < kInfoHeaderSize) {
    return std::nullopt;
  }
  const auto per_metre = static_cast<std::int32_t>(read_le32(content, vertical ? 42 : 38));
  if (per_metre <= 0) return std::nullopt;
  return per_metre * kMillimetresPerInch / 1000.0;
}

// vips reports 72 dpi for a PNG without a pHYs chunk, so whether the file
// records a resolution is read from the file itself.
std::optional<double> png_recorded_dpi(std::string_view content, bool vertical) {
  std::size_t at = 8;
  while (at + 12 <= content.size()) {
    const std::uint32_t length = read_be32(content, at);
    const std::string_view type = content.substr(at + 4, 4);
    if (type == "IDAT") break;
    if (type == "pHYs" && length == 9 && at + 17 <= content.size()) {
      if (content[at + 16] != 1) return std::nullopt;  // unit 0: only an aspect ratio
      // Whole pixels per metre cannot hold 72 dpi exactly (2835 is 72.009):
      // the nearest whole dpi is what the writer meant.
      const double per_metre = read_be32(content, at + 8 + (vertical ? 4 : 0));
      return std::round(per_metre * kMillimetresPerInch / 1000.0);
    }
    if (length > content.size()) break;
    at += 12 + std::size_t{length};
  }
  return std::nullopt;
}

std::optional<double> recorded_dpi(const vips::VImage& loaded, ImageFormat format,
                                   std::string_view content, bool vertical) {
  const double per_mm = vertical ? loaded.yres() : loaded.xres();
  switch (format) {
    case ImageFormat::kPng:
      return png_recorded_dpi(content, vertical);
    case ImageFormat::kJpeg:
    case ImageFormat::kTiff:
      // Their loaders set a resolution unit only when the file has one.
      if (loaded.get_typeof("resolution-unit") == 0) return std::nullopt;
      return per_mm * kMillimetresPerInch;
    case ImageFormat::kBmp:
      return bmp_recorded_dpi(content, vertical);
    case ImageFormat::kWebp:
    case ImageFormat::kGif:
      return std::nullopt;
  }
  return std::nullopt;
}

// `options` go to the loader besides sequential access and failing on
// truncated data.
vips::VImage load(std::string_view content, ImageFormat format,
                  vips::VOption* options = vips::VImage::option()) {
  // The blob does not copy: the pixels are read from `content` itself.
  VipsBlob* blob = vips_blob_new(nullptr, content.data(), content.size());
  struct BlobRelease {
    VipsBlob* blob;
    ~BlobRelease() { vips_area_unref(VIPS_AREA(blob)); }
  } release{blob};
  // Sequential access streams the rows; random access of a huge image would
  // spill it into a temporary file on disk.
  options->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
  switch (format) {
    case ImageFormat::kJpeg:
      return vips::VImage::jpegload_buffer(blob, options);
    case ImageFormat::kPng:
      return vips::VImage::pngload_buffer(blob, options);
    case ImageFormat::kTiff:
      return vips::VImage::tiffload_buffer(blob, options);
    case ImageFormat::kWebp:
      return vips::VImage::webpload_buffer(blob, options);
    case ImageFormat::kGif:
      return vips::VImage::gifload_buffer(blob, options);
    case ImageFormat::kBmp:
      break;  // decode_bmp
  }
  delete options;
  throw std::logic_error("formato sem carregador");
}

// WebP and GIF loaders decode a whole frame before the first row comes out,
// at about this many bytes per pixel.
constexpr std::uint64_t kWholeFrameBytesPerPixel = 8;

std::uint64_t row_bytes(const vips::VImage& loaded) {
  return static_cast<std::uint64_t>(loaded.width()) * static_cast<std::uint64_t>(loaded.bands()) *
         static_cast<std::uint64_t>(vips_format_sizeof(loaded.format()));
}

// The bytes the loader of `loaded` holds at once, when it decodes the whole
// image before handing out its first row.
std::uint64_t whole_frame_bytes(const vips::VImage& loaded, ImageFormat format) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(loaded.width()) * static_cast<std::uint64_t>(loaded.height());
  switch (format) {
    case ImageFormat::kWebp:
    case ImageFormat::kGif:
      return pixels * kWholeFrameBytesPerPixel;
    case ImageFormat::kBmp:
      // stb_image decodes the whole file into one buffer of its components.
      return pixels * static_cast<std::uint64_t>(loaded.bands());
    case ImageFormat::kJpeg:
      // libjpeg's own word for it: a progressive file, or one whose first
      // scan leaves out a component, has every DCT coefficient of the image
      // read before any row comes out, two bytes per sample; chroma kept at
      // a quarter of the pixels makes it half of this.
      if (loaded.get_typeof("jpeg-multiscan") == 0 || loaded.get_int("jpeg-multiscan") == 0) {
        return 0;
      }
      return pixels * static_cast<std::uint64_t>(loaded.bands()) * 2;
    case ImageFormat::kPng:
      // The PNG loader reads an interlaced file into one image in memory.
      if (loaded.get_typeof("interlaced") == 0 || loaded.get_int("interlaced") == 0) return 0;
      return pixels * static_cast<std::uint64_t>(loaded.bands()) *
             static_cast<std::uint64_t>(vips_format_sizeof(loaded.format()));
    case ImageFormat::kTiff:
      return 0;
  }
  return 0;
}

// Whether a WebP file holds a lossy ("VP8 ") rather than a lossless
// ("VP8L") bitstream; an extended file names its parts in chunks first.
bool webp_is_lossy(std::string_view content) {
  std::size_t at = 12;
  while (at + 8 <= content.size()) {
    const std::string_view type = content.substr(at, 4);
    if (type == "VP8 ") return true;
    if (type == "VP8L" || type == "ANMF") return false;
    const std::uint32_t length = read_le32(content, at + 4);
    if (length > content.size()) break;
    at += 8 + std::size_t{length} + (length & 1);
  }
  return false;
}

vips::VImage decode_coding(const vips::VImage& image) {
  if (image.coding() == VIPS_CODING_NONE) return image;
  VipsImage* decoded = nullptr;
  if (vips_image_decode(image.get_image(), &decoded) != 0) throw vips::VError();
  return vips::VImage(decoded);
}

vips::VImage to_rgb_on_white(vips::VImage image) {
  image = decode_coding(image);
  // Everything becomes 8-bit sRGB before flattening: flattening a 16-bit
  // image on white takes white as 255 of 65535 and comes out black.
  if (vips_colourspace_issupported(image.get_image()) &&
      image.interpretation() != VIPS_INTERPRETATION_sRGB) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.format() != VIPS_FORMAT_UCHAR) {
    const bool wide = image.format() == VIPS_FORMAT_USHORT || image.format() == VIPS_FORMAT_SHORT;
    image = image.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", wide));
  }
  if (image.has_alpha()) {
    image = image.flatten(vips::VImage::option()
                              ->set("background", std::vector<double>{255, 255, 255})
                              ->set("max_alpha", 255.0));
  }
  if (image.bands() == 1 || image.bands() == 2) {
    const vips::VImage grey = image.extract_band(0);
    image = grey.bandjoin({grey, grey});
  } else if (image.bands() > 3) {
    image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  }
  return image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

Status ensure_vips_started() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (VIPS_INIT("velmora") != 0) return;
    // Loaders vips marks untrusted (PDF, SVG, ...) stay off, and every
    // ImageMagick loader and saver above all: no upload may reach its whole
    // set of decoders.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoadMagick", TRUE);
    vips_operation_block_set("VipsForeignSaveMagick", TRUE);
    // The cache keys buffer loads on the buffer's address, which a later
    // upload can reuse: a cached result would show an earlier image.
    vips_cache_set_max(0);
    // The image tool runs one image per core itself; vips's own threads on
    // top of that only cost memory and time.
    vips_concurrency_set(1);
    // Its warnings (a bad checksum, a premature end) would reach the console
    // past the console printer; failures still surface through VError.
    g_log_set_handler(
        "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    started = true;
  });
  if (!started) return Error(ErrorKind::kSystem, "libvips não iniciou");
  return {};
}

std::optional<ImageFormat> sniff_image_format(std::string_view content) {
  if (starts_with(content, "\xFF\xD8\xFF")) return ImageFormat::kJpeg;
  if (starts_with(content, "\x89PNG\r\n\x1A\n")) return ImageFormat::kPng;
  if (starts_with(content, std::string_view("II*\0", 4)) ||
      starts_with(content, std::string_view("MM\0*", 4)) ||
      starts_with(content, std::string_view("II+\0", 4)) ||
      starts_with(content, std::string_view("MM\0+", 4))) {
    return ImageFormat::kTiff;
  }
  if (content.size() >= 12 && starts_with(content, "RIFF") && content.substr(8, 4) == "WEBP") {
    return ImageFormat::kWebp;
  }
  if (starts_with(content, "GIF87a") || starts_with(content, "GIF89a")) return ImageFormat::kGif;
  if (starts_with(content, "BM")) return ImageFormat::kBmp;
  return std::nullopt;
}

std::string vips_failure_text(const vips::VError& error) {
  vips_error_clear();
  std::string text;
  std::string_view rest = error.what();
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) text += (text.empty() ? "" : "; ") + std::string(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return text.empty() ? "imagem ilegível" : text;
}

Result<DecodedImage> decode_image(std::string_view content,
                                  const std::function<Status(const ImageCost&)>& admit) {
  if (Status started = ensure_vips_started(); !started) return started.error();
  const std::optional<ImageFormat> format = sniff_image_format(content);
  if (!format) return invalid("conteúdo não é uma imagem JPEG, PNG, BMP, TIFF, WebP ou GIF");

  vips::VImage loaded;
  if (*format == ImageFormat::kBmp) {
    const Result<BmpHeader> header = read_bmp_header(content);
    if (!header) return header.error();
    const auto width = static_cast<std::uint64_t>(header->width);
    const auto height = static_cast<std::uint64_t>(header->height);
    if (Status small = refuse_pixel_count(width, height); !small) return small.error();
    const auto channels = static_cast<std::uint64_t>(header->channels);
    if (admit) {
      const ImageCost cost{
          {header->width, header->height}, width * height * channels, width * channels};
      if (Status admitted = admit(cost); !admitted) return admitted.error();
    }
    Result<vips::VImage> pixels = decode_bmp(content);
    if (!pixels) return pixels.error();
    loaded = *pixels;
  } else {
    loaded = load(content, *format);
    if (Status small = refuse_pixel_count(static_cast<std::uint64_t>(loaded.width()),
                                          static_cast<std::uint64_t>(loaded.height()));
        !small) {
      return small.error();
    }
    if (admit) {
      const ImageCost cost{
          {loaded.width(), loaded.height()}, whole_frame_bytes(loaded, *format), row_bytes(loaded)};
      if (Status admitted = admit(cost); !admitted) return admitted.error();
    }
  }

  DecodedImage decoded;
  decoded.format = *format;
  decoded.size = {loaded.width(), loaded.height()};
  decoded.three_channel_jpeg = *format == ImageFormat::kJpeg && loaded.bands() == 3 &&
                               loaded.format() == VIPS_FORMAT_UCHAR &&
                               loaded.interpretation() == VIPS_INTERPRETATION_sRGB;
  decoded.lossy =
      *format == ImageFormat::kJpeg || (*format == ImageFormat::kWebp && webp_is_lossy(content));
  decoded.x_dpi = recorded_dpi(loaded, *format, content, false);
  decoded.y_dpi = recorded_dpi(loaded, *format, content, true);
  decoded.whole_frame_bytes = whole_frame_bytes(loaded, *format);
  decoded.orientation = orientation_tag(content);
  decoded.rgb = to_rgb_on_white(loaded);
  return decoded;
}

}  // namespace velmora::tools
