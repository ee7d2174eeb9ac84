#include "modules/images/image_page.h"

#include <algorithm>
#include <new>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <utility>
#include <vector>

#include "modules/images/freed_memory.h"
#include "modules/images/image_decode.h"
#include "modules/images/image_resize.h"
#include "modules/images/memory_budget.h"
#include "modules/images/png_image_data.h"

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

// What the images of all requests being made into pages may hold at once:
// their decodes, resize buffers and encodes. A handful of small files that
// each declare a huge image must not run side by side.
constexpr std::uint64_t kImageMemoryBudget = std::uint64_t{3} << 29;  // 1.5 GiB
// Rows of the loaded image that its streaming decode, conversion and resize
// keep at once, each stage its own strips: a base, and more for every step
// the height shrinks by, as measured with libvips.
constexpr std::uint64_t kHeldRows = 768;
constexpr std::uint64_t kHeldRowsPerShrink = 128;
// The page's coded data can come out as large as its pixels.
constexpr std::uint64_t kCodedBytesPerPixel = 3;

MemoryBudget& image_memory_budget() {
  static MemoryBudget budget(kImageMemoryBudget);
  return budget;
}

std::uint64_t mebibytes(std::uint64_t bytes) { return (bytes + (1 << 20) - 1) >> 20; }

// What making a page of the image costs while it is made: its decode, the
// rows its conversion and resize hold, and the page's coding.
std::uint64_t bytes_to_make(const ImageCost& cost) {
  const PixelSize page = scaled_size(cost.size).value_or(cost.size);
  const auto height = static_cast<std::uint64_t>(cost.size.height);
  const auto page_height = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(page.height));
  const std::uint64_t shrink = (height + page_height - 1) / page_height;
  const std::uint64_t rows = std::min(height, kHeldRows + kHeldRowsPerShrink * shrink);
  return cost.whole_frame_bytes + cost.row_bytes * rows +
         static_cast<std::uint64_t>(page.width) * static_cast<std::uint64_t>(page.height) *
             kCodedBytesPerPixel;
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

// Ends an image's claim once what the image held is back with the system:
// libvips keeps a thread's region buffers for its next image, and the heap
// what they were freed to, which the thread would go on holding while it
// waits for its next claim. An image kept as it is had none of its pixels
// decoded, so there is nothing to hand back; handing it back all the same
// cost more than the whole page (trimming the heap makes the kernel stop
// every core the program runs on, image after image).
struct ImageClaim {
  std::optional<MemoryBudget::Claim> claim;
  bool pixels_decoded = true;
  ~ImageClaim() {
    if (!claim || !pixels_decoded) return;
    vips_thread_shutdown();
    return_freed_memory();
  }
};

PreparedPage make_page(std::string& content) {
  PreparedPage prepared;
  // Held from before the first pixel is decoded until the page is made.
  ImageClaim held;
  std::optional<MemoryBudget::Claim>& claim = held.claim;
  Result<DecodedImage> opened = decode_image(content, [&](const ImageCost& cost) -> Status {
    const std::uint64_t bytes = bytes_to_make(cost);
    if (bytes > image_memory_budget().capacity()) {
      return Error(ErrorKind::kInvalid, "imagem precisaria de " + std::to_string(mebibytes(bytes)) +
                                            " MiB de memória para ser convertida; o limite é " +
                                            std::to_string(mebibytes(kImageMemoryBudget)) + " MiB");
    }
    claim.emplace(image_memory_budget(), bytes);
    return Status();
  });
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
    held.pixels_decoded = false;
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
