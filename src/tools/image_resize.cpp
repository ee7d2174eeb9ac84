#include "tools/image_resize.h"

namespace velmora::tools {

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
