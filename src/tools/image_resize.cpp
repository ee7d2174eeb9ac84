#include "tools/image_resize.h"

#include <algorithm>

namespace velmora::tools {

std::optional<PixelSize> scaled_size(PixelSize size) {
  if (size.width <= max_size && size.height <= max_size) return std::nullopt;
  // Each operation is rounded on its own; a fused multiply-add or a folded
  // expression would change which images land one pixel short.
  const double by_width = static_cast<double>(max_size) / size.width;
  const double by_height = static_cast<double>(max_size) / size.height;
  const double factor = std::min(by_width, by_height);
  const double width = size.width * factor;
  const double height = size.height * factor;
  return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::string size_text(PixelSize size) {
  return "(" + std::to_string(size.width) + ", " + std::to_string(size.height) + ")";
}

vips::VImage resize_exactly(const vips::VImage& image, PixelSize target) {
  // Separate horizontal and vertical scales land on the target exactly, where
  // one scale would round the second side. A gap of 0 keeps vips from box
  // shrinking first, so the whole reduction is Lanczos.
  const double hscale = static_cast<double>(target.width) / image.width();
  const double vscale = static_cast<double>(target.height) / image.height();
  vips::VImage resized = image.resize(hscale, vips::VImage::option()
                                                  ->set("vscale", vscale)
                                                  ->set("kernel", VIPS_KERNEL_LANCZOS3)
                                                  ->set("gap", 0.0));
  if (resized.width() != target.width || resized.height() != target.height) {
    throw vips::VError("redimensionamento deu " + size_text({resized.width(), resized.height()}) +
                       " em vez de " + size_text(target));
  }
  return resized;
}

}  // namespace velmora::tools
