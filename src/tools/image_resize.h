// The bound on the sides of a page image and the scaling that keeps to it.
#pragma once

#include <optional>
#include <string>
#include <vips/vips8>

namespace velmora::tools {

// Neither side of a page image is larger than this.
inline constexpr int max_size = 3000;

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The size an image of `size` is scaled to, or no value when both sides are
// within max_size and the image stays as it is. The factor is the smaller of
// max_size / width and max_size / height; each new side is the old side times
// the factor with the fraction dropped, in double precision, so a side can
// come out one short of max_size (4177 x 1000 -> 2999 x 718) or 0
// (12000 x 1 -> 3000 x 0). A size with a side of 0 cannot be made: the caller
// refuses it.
std::optional<PixelSize> scaled_size(PixelSize size);

// "(3000, 2000)": the size as the console line shows it.
std::string size_text(PixelSize size);

// `image` resampled with a Lanczos kernel to exactly `target`, which must have
// no side of 0. Lazy like every vips image; throws vips::VError when the
// resampler gives any other size.
vips::VImage resize_exactly(const vips::VImage& image, PixelSize target);

}  // namespace velmora::tools
