/*
 * Checks that resize_exactly gives precisely the requested size, at targets where the two sides
 * need slightly different scales.
 */
#include "tools/image_resize.h"

#include <gtest/gtest.h>

#include "tools/test_images.h"

namespace velmora::tools {
namespace {

TEST(ResizeExactlyTest, LandsOnTheComputedSizeAndKeepsTheColour) {
  // The targets drop fractions as scaled_size does: 3333 * 0.6 = 1999.8 becomes 1999, and 7 / 3
  // becomes 2, where rounding 1999.8 would give 2000.
  const PixelSize sizes[][2] = {
      {{4177, 1000}, {2999, 718}},
      {{5000, 3333}, {3000, 1999}},
      {{3001, 3001}, {3000, 3000}},
      {{9000, 7}, {3000, 2}},
  };
  for (const auto& [from, to] : sizes) {
    const vips::VImage image = testing::flat_image(from.width, from.height, {10, 200, 30});
    const vips::VImage resized = resize_exactly(image, to);
    EXPECT_EQ(resized.width(), to.width) << size_text(from);
    EXPECT_EQ(resized.height(), to.height) << size_text(from);
    EXPECT_EQ(testing::pixel_at(resized, to.width / 2, to.height / 2),
              (std::vector<int>{10, 200, 30}))
        << size_text(from);
  }
}

}  // namespace
}  // namespace velmora::tools
