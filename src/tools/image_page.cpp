#include "tools/image_page.h"

#include <algorithm>
#include <new>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <utility>
#include <vector>

#include "tools/image_decode.h"
#include "tools/image_resize.h"
#include "tools/memory_budget.h"
#include "tools/png_image_data.h"

namespace velmora::tools {
namespace {

constexpr int kJpegQuality = 92;
constexpr double kPointsPerInch = 72;
// Outside these page sides most viewers refuse or misdraw a page.
constexpr double kMinPagePoints = 3;
constexpr double kMaxPagePoints = 14400;

// One page side in points: the side the original prints at when its file
// records a resolution that gives a usable page, else one point per pixel of
// the page image. A scaled-down image keeps the printed size of its original.
double page_side(int page_pixels, int original_pixels, std::optional<double> dpi) {
  if (dpi && *dpi > 0) {
    const double points = original_pixels / *dpi * kPointsPerInch;
    if (points >= kMinPagePoints && points <= kMaxPagePoints) return points;
  }
  return page_pixels;
}

// What whole-image decodes of all requests may hold at once: a handful of
// small files that each declare a huge image must not run side by side.
constexpr std::uint64_t kWholeFrameBudget = std::uint64_t{2} << 30;

MemoryBudget& whole_frame_budget() {
  static MemoryBudget budget(kWholeFrameBudget);
  return budget;
}

// The PNG "Up" filter before Flate: flat and smoothly shaded areas, the usual
// content of screenshots and drawings, turn into runs of zeros. The rows are
// filtered as they are computed; only two of them are held.
std::string flate_rows(const vips::VImage& rgb) {
  const std::size_t row_bytes = static_cast<std::size_t>(rgb.width()) * 3;
  std::string compressed;
  Pl_String sink("page image", nullptr, compressed);
  Pl_Flate flate("page image flate", &sink, Pl_Flate::a_deflate);
  std::vector<unsigned char> previous(row_bytes, 0);
  std::vector<unsigned char> row(row_bytes + 1);
  row[0] = 2;  // filter type Up
  for_each_row(rgb, [&](const unsigned char* current, int) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      row[i + 1] = static_cast<unsigned char>(current[i] - previous[i]);
    }
    flate.write(row.data(), row.size());
    std::copy(current, current + row_bytes, previous.begin());
  });
  flate.finish();
  return compressed;
}

std::string jpeg_bytes(const vips::VImage& rgb) {
  VipsBlob* blob = rgb.jpegsave_buffer(vips::VImage::option()
                                           ->set("Q", kJpegQuality)
                                           ->set("optimize_coding", true)
                                           ->set("strip", true));
  std::size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  std::string bytes(static_cast<const char*>(data), length);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

PreparedPage refused(const Error& error) { return {std::nullopt, std::nullopt, error.text()}; }

PreparedPage make_page(std::string& content) {
  PreparedPage prepared;
  Result<DecodedImage> opened = decode_image(content);
  if (!opened) {
    PreparedPage failed = refused(opened.error());
    if (!sniff_image_format(content)) failed.failure = PageFailure::kNotAnImage;
    return failed;
  }
  DecodedImage& decoded = *opened;
  const std::optional<PixelSize> target = scaled_size(decoded.size);
  PixelSize pixels = decoded.size;
  vips::VImage page = decoded.rgb;
  if (target) {
    if (target->width == 0 || target->height == 0) {
      return {std::nullopt, std::nullopt, "tamanho reduzido impossível: " + size_text(*target)};
    }
    page = resize_exactly(decoded.rgb, *target);
    pixels = *target;
  }

  // Held until the page is made: the whole image where its loader decodes
  // it in one piece.
  const MemoryBudget::Claim claim(whole_frame_budget(), decoded.whole_frame_bytes);
  PageImage image;
  image.pixels = pixels;
  image.orientation = decoded.orientation;
  image.width_pt = page_side(pixels.width, decoded.size.width, decoded.x_dpi);
  image.height_pt = page_side(pixels.height, decoded.size.height, decoded.y_dpi);
  if (swaps_sides(image.orientation)) std::swap(image.width_pt, image.height_pt);
  std::optional<PngImageData> as_is;
  if (!target && decoded.format == ImageFormat::kPng) as_is = png_image_data(content);
  if (as_is && as_is->width == pixels.width && as_is->height == pixels.height) {
    image.encoding = PageEncoding::kPng;
    image.colors = as_is->colors;
    image.data = std::move(as_is->zlib);
  } else if (!decoded.lossy) {
    image.encoding = PageEncoding::kFlate;
    image.data = flate_rows(page);
  } else if (decoded.three_channel_jpeg && !target) {
    if (Status whole = check_jpeg_data(content); !whole) return refused(whole.error());
    image.encoding = PageEncoding::kDct;
    // Nothing reads the content after its check.
    image.data = std::move(content);
  } else {
    image.encoding = PageEncoding::kDct;
    image.data = jpeg_bytes(page);
  }
  prepared.page = std::move(image);
  prepared.resized_to = target;
  return prepared;
}

}  // namespace

PreparedPage prepare_page(std::string content) {
  try {
    return make_page(content);
  } catch (const vips::VError& e) {
    return {std::nullopt, std::nullopt, vips_failure_text(e)};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, std::nullopt, "memória insuficiente"};
  } catch (const std::exception& e) {
    return {std::nullopt, std::nullopt, e.what()};
  }
}

}  // namespace velmora::tools
