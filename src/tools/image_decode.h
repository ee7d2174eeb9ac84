// Decoding an uploaded image from memory into 8-bit, three-channel RGB.
//
// Only the formats the image tool is for are ever decoded: the format is told
// from the content's first bytes and handed to that format's own loader, so a
// PDF, SVG, PostScript or any other document under an image name never reaches
// a document or script interpreter. Everything here is safe to call from
// several threads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vips/vips8>

#include "tools/image_orientation.h"
#include "tools/pixel_size.h"
#include "util/result.h"

namespace velmora::tools {

enum class ImageFormat { kJpeg, kPng, kTiff, kWebp, kGif, kBmp };

// An image with more pixels than this is refused from its header, before any
// pixel is decoded: a small file can declare 50000 x 50000 pixels.
inline constexpr std::uint64_t kMaxImagePixels = 200'000'000;

// Starts libvips once for the whole process, restricted to the loaders used
// here (ImageMagick's among those blocked: BMP is decoded by stb_image) and
// without its operation cache. Any thread may call it any number of
// times. A kSystem error when libvips cannot start.
Status ensure_vips_started();

// The format whose signature `content` starts with, or no value.
std::optional<ImageFormat> sniff_image_format(std::string_view content);

// The text of a libvips failure, on one line, and the libvips error buffer
// cleared so that the next failure starts afresh.
std::string vips_failure_text(const vips::VError& error);

struct DecodedImage {
  // Three 8-bit sRGB bands, transparency flattened on white, pixels as stored
  // (turned by `orientation` only when shown). Lazy and read top to bottom
  // only once; it reads the content it was decoded from, which must outlive it.
  vips::VImage rgb;
  // The file's orientation tag (image_orientation.h), kUpright without one.
  int orientation = kUpright;
  ImageFormat format = ImageFormat::kPng;
  PixelSize size;
  // The content is a JPEG of three 8-bit channels: a PDF viewer can show it
  // as it is.
  bool three_channel_jpeg = false;
  // The content was coded lossily (JPEG, lossy WebP): a photo, best kept as
  // JPEG again rather than as bulky lossless data.
  bool lossy = false;
  // The resolution the file records, in pixels per inch; no value when the
  // file records none.
  std::optional<double> x_dpi;
  std::optional<double> y_dpi;
  // What the loader holds at once while `rgb` is read, when it has to decode
  // the whole image before its first row comes out (a progressive or
  // multi-scan JPEG, an interlaced PNG, WebP, GIF, BMP); 0 for a loader that
  // streams rows.
  std::uint64_t whole_frame_bytes = 0;
};

// What decoding an image will hold, known from its header before any pixel
// is decoded.
struct ImageCost {
  PixelSize size;
  std::uint64_t whole_frame_bytes = 0;  // as DecodedImage's
  std::uint64_t row_bytes = 0;          // of one row as its loader hands it on
};

// Decodes the header of `content` and sets up the conversion to RGB; pixel
// errors of a damaged file surface when `rgb` is read. `admit`, when given,
// is called with the cost once the header is read and before any pixel is
// decoded (BMP's are decoded here, the others' when `rgb` is read); a failure
// it returns ends the decode with it. A kInvalid error, in words fit for the
// image's console line, for content of no supported format, too many pixels
// or a damaged BMP; throws vips::VError for a file its loader refuses. The
// first frame or page is the one decoded.
Result<DecodedImage> decode_image(std::string_view content,
                                  const std::function<Status(const ImageCost&)>& admit = {});

// A BMP's header as stb_image reads it: its sides and the components it
// decodes to (3, or 4 with transparency). A kInvalid error for a file it
// cannot read.
struct BmpHeader {
  int width = 0;
  int height = 0;
  int channels = 0;
};
Result<BmpHeader> read_bmp_header(std::string_view content);

// The pixels of BMP `content`, decoded whole by stb_image, as an 8-bit sRGB
// image of 3 or 4 bands that owns them. A kInvalid error for a damaged file.
Result<vips::VImage> decode_bmp(std::string_view content);

// Runs libjpeg's entropy decoder over all the coded data of JPEG `content`
// and on to its end marker, on the calling thread, computing no pixel but one
// row at an eighth of the size. A kInvalid error when the file ends before
// its end marker, libjpeg fails on it, or it gives as many warnings as
// libvips's loader takes for damage throughout: it refuses every file that
// libvips fails to read every pixel of.
Status check_jpeg_data(std::string_view content);

// Computes `image` top to bottom on the calling thread, a strip of rows at a
// time, and calls `row(pixels, y)` for each row in order; `pixels` holds the
// row's bands interleaved and is valid during the call only. libvips's own
// sinks hand the work to its worker threads, which all callers share: the
// image tool's threads would then wait on each other. Throws vips::VError when
// a pixel cannot be computed (damaged or truncated data).
template <typename Row>
void for_each_row(const vips::VImage& image, Row row) {
  constexpr int kStripRows = 16;
  const vips::VRegion region = vips::VRegion::new_from_image(image);
  for (int top = 0; top < image.height(); top += kStripRows) {
    const int rows = std::min(kStripRows, image.height() - top);
    region.prepare(0, top, image.width(), rows);
    for (int y = top; y < top + rows; ++y) {
      row(static_cast<const unsigned char*>(region.addr(0, y)), y);
    }
  }
}

}  // namespace velmora::tools
