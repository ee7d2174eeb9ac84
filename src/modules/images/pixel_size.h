// The bound on the sides of a page image and the size that keeps to it.
// Inline, because both the program and the image module use it.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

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
inline std::optional<PixelSize> scaled_size(PixelSize size) {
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

// "(3000, 2000)": the size as the console line shows it.
inline std::string size_text(PixelSize size) {
  // Appended piece by piece: g++ 12 misreads "(" + std::to_string(...) as an
  // overlapping copy (-Wrestrict) in every file that inlines it.
  std::string text = "(";
  text += std::to_string(size.width);
  text += ", ";
  text += std::to_string(size.height);
  text += ')';
  return text;
}

}  // namespace velmora::tools
