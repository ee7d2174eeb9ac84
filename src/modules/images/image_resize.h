// Scaling a page image down to the size that keeps to the side bound.
#pragma once

#include <vips/vips8>

#include "modules/images/pixel_size.h"

namespace velmora::tools {

// `image` resampled with a Lanczos kernel to exactly `target` (scaled_size of
// its size), which must have no side of 0. Lazy like every vips image; throws
// vips::VError when the resampler gives any other size.
vips::VImage resize_exactly(const vips::VImage& image, PixelSize target);

}  // namespace velmora::tools
