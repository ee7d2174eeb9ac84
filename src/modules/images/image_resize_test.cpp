/*
 * Runs resize_exactly on generated images: flat colours show that the result has the requested
 * size and unchanged colour, and noise is compared sample by sample with what libvips' own resize
 * gives.
 */
#include "modules/images/image_resize.h"

#include <gtest/gtest.h>

#include "modules/images/test_images.h"

namespace velmora::tools {
namespace {

TEST(ResizeExactlyTest, LandsOnTheComputedSizeAndKeepsTheColour) {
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

TEST(ResizeExactlyTest, GivesTheSamplesOfLibvipsLanczosResize) {
  // Not every target is one scaled_size would give: 3001 x 301 scales to a height of 300.9, which
  // it cuts to 300, while 301 is asked for here.
  const PixelSize sizes[][2] = {
      {{640, 480}, {480, 360}}, {{1234, 567}, {1000, 459}}, {{4177, 300}, {2999, 215}},
      {{9000, 40}, {3000, 13}}, {{3001, 301}, {3000, 301}}, {{700, 3500}, {600, 3000}},
      {{3100, 20}, {3000, 19}},
  };
  for (const auto& [from, to] : sizes) {
    const vips::VImage image = testing::noise_image(from.width, from.height);
    // Each axis has its own factor because whole-pixel targets bend the ratio: 4177 x 300 to 2999
    // x 215 is 0.7180 across but 0.7167 down. A gap of 0 turns off the coarse shrink before the
    // Lanczos pass.
    const vips::VImage libvips =
        image.resize(static_cast<double>(to.width) / from.width,
                     vips::VImage::option()
                         ->set("vscale", static_cast<double>(to.height) / from.height)
                         ->set("kernel", VIPS_KERNEL_LANCZOS3)
                         ->set("gap", 0.0));
    const vips::VImage resized = resize_exactly(image, to);
    ASSERT_EQ(resized.width(), libvips.width()) << size_text(from);
    ASSERT_EQ(resized.height(), libvips.height()) << size_text(from);
    // Signed values keep negative differences, so a maximum of 0 means equal samples in every
    // band.
    EXPECT_EQ((resized.cast(VIPS_FORMAT_INT) - libvips.cast(VIPS_FORMAT_INT)).abs().max(), 0)
        << size_text(from);
  }
}

}  // namespace
}  // namespace velmora::tools
