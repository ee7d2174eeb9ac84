/*
 * Feeds prepare_page with images encoded in memory and checks the page or error that comes back:
 * which encoding was chosen, whether the bytes were kept, the pixel size and the size in points.
 * Results that hold pixels are decoded again where their size or bands matter, so a wrong label on
 * good data, or the reverse, shows up. The expected sizes and the Portuguese messages are exact,
 * so changing the side bound, the memory budget or the cost formula in image_page.cpp means
 * working these numbers out again.
 */
#include "modules/images/image_page.h"

#include <gtest/gtest.h>

#include <chrono>

#include "modules/images/image_decode.h"
#include "modules/images/test_images.h"

namespace velmora::tools {
namespace {

using testing::encoded;
using testing::flat_image;

// The page of `content`, failing the test when there is none.
PageImage page_of(const std::string& content) {
  PreparedPage prepared = prepare_page(content);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The empty PageImage below lets the caller go on to fail its own checks instead of reading an
  // optional with no value.
  EXPECT_TRUE(prepared.page.has_value()) << prepared.error;
  return prepared.page.value_or(PageImage{});
}

TEST(PreparePageTest, KeepsAThreeChannelJpegByteForByte) {
  const std::string jpeg = encoded(flat_image(640, 480, {30, 60, 90}), ".jpg");
  const PreparedPage prepared = prepare_page(jpeg);
  ASSERT_TRUE(prepared.page) << prepared.error;
  EXPECT_FALSE(prepared.resized_to);
  EXPECT_EQ(prepared.page->encoding, PageEncoding::kDct);
  EXPECT_EQ(prepared.page->data, jpeg);
  EXPECT_EQ(prepared.page->pixels, (PixelSize{640, 480}));
}

// Each size has a side under 8 pixels. An abort, unlike an exception, would get past the handlers
// in prepare_page and end the whole process.
TEST(PreparePageTest, JpegNarrowerThanTheCheckShrinkDoesNotAbortTheProgram) {
  for (const auto& [width, height] :
       {std::pair{3, 2}, std::pair{1, 1}, std::pair{9, 7}, std::pair{7, 20}}) {
    const std::string jpeg = encoded(flat_image(width, height, {30, 60, 90}), ".jpg");
    const PageImage page = page_of(jpeg);
    EXPECT_EQ(page.data, jpeg) << width << " x " << height;
    EXPECT_EQ(page.pixels, (PixelSize{width, height}));
  }
}

TEST(PreparePageTest, EncodesPhotosAgainAsJpegAndTheRestLosslessly) {
  struct Case {
    std::string name;
    std::string content;
    PageEncoding encoding;
  };
  // make_page tries the PNG's own data first, then Flate for lossless content, then the untouched
  // JPEG, then a new JPEG. The 3100-pixel PNG is over the side bound, so its stored data no longer
  // matches the page and it goes to Flate.
  const Case cases[] = {
      {"grey jpeg", encoded(flat_image(50, 40, {128}), ".jpg"), PageEncoding::kDct},
      {"lossy webp", encoded(flat_image(50, 40, {1, 2, 3}), ".webp"), PageEncoding::kDct},
      {"lossy webp with alpha", encoded(flat_image(50, 40, {1, 2, 3, 9}), ".webp"),
       PageEncoding::kDct},
      {"lossless webp", encoded(flat_image(50, 40, {1, 2, 3}), ".webp[lossless]"),
       PageEncoding::kFlate},
      {"png", encoded(flat_image(50, 40, {1, 2, 3}), ".png"), PageEncoding::kPng},
      {"grey png", encoded(flat_image(50, 40, {9}), ".png"), PageEncoding::kPng},
      {"png with alpha", encoded(flat_image(50, 40, {1, 2, 3, 9}), ".png"), PageEncoding::kFlate},
      {"palette png", encoded(flat_image(50, 40, {1, 2, 3}), ".png[palette]"),
       PageEncoding::kFlate},
      {"16-bit png",
       encoded((flat_image(50, 40, {1, 2, 3}).cast(VIPS_FORMAT_USHORT) * 256)
                   .cast(VIPS_FORMAT_USHORT)
                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
               ".png"),
       PageEncoding::kFlate},
      {"interlaced png", encoded(flat_image(50, 40, {1, 2, 3}), ".png[interlace]"),
       PageEncoding::kFlate},
      {"png to scale down", encoded(flat_image(3100, 40, {1, 2, 3}), ".png"), PageEncoding::kFlate},
      {"gif", encoded(flat_image(50, 40, {1, 2, 3}), ".gif"), PageEncoding::kFlate},
      {"bmp", testing::bmp_file(50, 40, 1, 2, 3), PageEncoding::kFlate},
  };
  for (const Case& c : cases) {
    const PageImage page = page_of(c.content);
    EXPECT_EQ(page.encoding, c.encoding) << c.name;
    // Even a kPng page differs from its upload: it holds only the zlib image data, not the file
    // around it.
    EXPECT_NE(page.data, c.content) << c.name;
    if (c.encoding == PageEncoding::kDct) {
      EXPECT_EQ(page.data.substr(0, 3), "\xFF\xD8\xFF") << c.name;
      // The grey JPEG and the WebP with alpha must also come out with three bands, since PageImage
      // leaves `colors` at 3 for them.
      EXPECT_EQ(decode_image(page.data).value().rgb.bands(), 3) << c.name;
    }
  }
}

TEST(PreparePageTest, ScalesLargeImagesDownAndReportsTheNewSize) {
  const std::string jpeg = encoded(flat_image(4177, 1000, {200, 100, 0}), ".jpg");
  const PreparedPage prepared = prepare_page(jpeg);
  ASSERT_TRUE(prepared.page) << prepared.error;
  ASSERT_TRUE(prepared.resized_to);
  // The long side lands on 2999, one short of the 3000 that the 12000-pixel image below scales to.
  EXPECT_EQ(*prepared.resized_to, (PixelSize{2999, 718}));
  EXPECT_EQ(prepared.page->pixels, (PixelSize{2999, 718}));
  EXPECT_EQ(prepared.page->encoding, PageEncoding::kDct);
  EXPECT_EQ(decode_image(prepared.page->data).value().size, (PixelSize{2999, 718}));
}

// 12000 x 1 shrinks by 4, so the height of 0.25 becomes 0. make_page returns before resize_exactly
// and before it sets `resized_to`.
TEST(PreparePageTest, ASideThatWouldBeZeroFailsWithoutAResize) {
  const PreparedPage prepared = prepare_page(encoded(flat_image(12000, 1, {0, 0, 0}), ".png"));
  EXPECT_FALSE(prepared.page);
  EXPECT_FALSE(prepared.resized_to);
  EXPECT_EQ(prepared.error, "tamanho reduzido impossível: (3000, 0)");
}

// Noise compresses badly, so half of each file still ends well inside the pixel data. The two
// JPEGs fail on different paths: the small one in check_jpeg_data, the large one, over the side
// bound, while its pixels are decoded.
TEST(PreparePageTest, DamagedImagesFailInsteadOfComingOutGrey) {
  const std::string jpeg = encoded(testing::noise_image(800, 600), ".jpg");
  const std::string png = encoded(testing::noise_image(800, 600), ".png");
  const std::string large_jpeg = encoded(testing::noise_image(3200, 2400), ".jpg");
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {"truncated jpeg kept as it is", jpeg.substr(0, jpeg.size() / 2)},
      {"truncated jpeg to scale down", large_jpeg.substr(0, large_jpeg.size() / 2)},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"truncated bmp", testing::bmp_file(40, 30, 1, 2, 3).substr(0, 1000)},
      {"bmp header only", testing::bmp_file(40, 30, 1, 2, 3).substr(0, 30)},
      {"jpeg header only", jpeg.substr(0, 600)},
      {"not an image", "hello, world"},
  };
  for (const Case& c : cases) {
    const PreparedPage prepared = prepare_page(c.content);
    EXPECT_FALSE(prepared.page) << c.name;
    EXPECT_FALSE(prepared.resized_to) << c.name;
    EXPECT_FALSE(prepared.error.empty()) << c.name;
  }
}

TEST(PreparePageTest, AnImageThatCouldNeverFitTheMemoryBudgetFailsBeforeItsPixels) {
  // A 16-bit RGBA interlaced PNG, which its loader decodes whole: 1.5 GB of
  // frame, besides the rows that scaling it down holds and its page.
  std::string png = testing::png_declaring(14000, 14000);
  png[24] = 16, png[25] = 6, png[28] = 1;  // bit depth, colour type, interlace
  // The CRC of a PNG chunk covers its type and data, here 4 + 13 bytes from offset 12. It must be
  // computed after the header bytes are changed.
  testing::put_be32(png, 29, testing::crc32_of(std::string_view(png).substr(12, 17)));
  const auto start = std::chrono::steady_clock::now();
  const PreparedPage prepared = prepare_page(png);
  EXPECT_FALSE(prepared.page);
  // The frame takes 14000 x 14000 x 8 bytes, about 1495 MiB, which alone would fit. The held rows
  // (768 + 128 x 5 = 1408, of 112000 bytes) and the 3000 x 3000 x 3 page bring it to 1672.
  EXPECT_EQ(prepared.error,
            "imagem precisaria de 1672 MiB de memória para ser convertida; o limite é 1536 MiB");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PreparePageTest, PageSizeFollowsTheRecordedResolution) {
  // libvips keeps resolution in pixels per millimetre, hence the division by 25.4.
  const auto with_dpi = [](int width, int height, double dpi) {
    return flat_image(width, height, {7, 7, 7})
        .copy(vips::VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4));
  };
  struct Case {
    std::string name;
    std::string content;
    double width_pt;
    double height_pt;
  };
  // Points are original pixels / dpi x 72: 600 at 300 dpi gives 144, and 6000 at 600 dpi gives 720
  // although the page image is narrower.
  const Case cases[] = {
      {"72 dpi", encoded(with_dpi(600, 300, 72), ".png"), 600, 300},
      {"300 dpi", encoded(with_dpi(600, 300, 300), ".png"), 144, 72},
      // A scaled-down scan keeps the size it prints at.
      {"600 dpi scaled down", encoded(with_dpi(6000, 300, 600), ".png"), 720, 36},
      {"no resolution", encoded(with_dpi(600, 300, 300), ".webp[lossless]"), 600, 300},
      {"no resolution scaled down", encoded(flat_image(6000, 300, {7, 7, 7}), ".webp"), 3000, 150},
      // 1 dpi would make a page of 43200 points: one point per pixel instead.
      {"implausible resolution", encoded(with_dpi(600, 300, 1), ".png"), 600, 300},
  };
  for (const Case& c : cases) {
    const PageImage page = page_of(c.content);
    // PNG stores whole pixels per metre, so 72 dpi (2834.6) comes back slightly off and the sides
    // are not exact.
    EXPECT_NEAR(page.width_pt, c.width_pt, 0.5) << c.name;
    EXPECT_NEAR(page.height_pt, c.height_pt, 0.5) << c.name;
  }
}

}  // namespace
}  // namespace velmora::tools
