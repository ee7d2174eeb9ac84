#include "modules/images/image_decode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "modules/images/test_images.h"

namespace velmora::tools {
namespace {

using testing::crc32_of;
using testing::encoded;
using testing::flat_image;
using testing::noise_image;
using testing::pixel_at;
using testing::png_declaring;
using testing::put_be32;

const std::vector<int> kWhite{255, 255, 255};

// The decoded pixel at (x, y), after checking the decoded image is 8-bit RGB.
std::vector<int> decoded_pixel(const std::string& content, int x = 0, int y = 0) {
  const DecodedImage decoded = decode_image(content).value();
  EXPECT_EQ(decoded.rgb.bands(), 3);
  EXPECT_EQ(decoded.rgb.format(), VIPS_FORMAT_UCHAR);
  return pixel_at(decoded.rgb, x, y);
}

TEST(SniffImageFormatTest, KnowsOnlyTheToolsImageFormats) {
  ASSERT_TRUE(ensure_vips_started());
  const vips::VImage red = flat_image(4, 4, {255, 0, 0});
  struct Case {
    std::string name;
    std::string content;
    std::optional<ImageFormat> format;
  };
  const Case cases[] = {
      {"jpeg", encoded(red, ".jpg"), ImageFormat::kJpeg},
      {"png", encoded(red, ".png"), ImageFormat::kPng},
      {"tiff", encoded(red, ".tif"), ImageFormat::kTiff},
      {"big-endian tiff", std::string("MM\0*\0\0\0\x08", 8), ImageFormat::kTiff},
      {"webp", encoded(red, ".webp"), ImageFormat::kWebp},
      {"gif", encoded(red, ".gif"), ImageFormat::kGif},
      {"bmp", testing::bmp_file(4, 4, 255, 0, 0), ImageFormat::kBmp},
      {"pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", std::nullopt},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
       std::nullopt},
      {"postscript", "%!PS-Adobe-3.0\n", std::nullopt},
      {"riff that is not webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {"empty", "", std::nullopt},
      {"text", "hello", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_image_format(c.content), c.format) << c.name;
  }
}

TEST(DecodeImageTest, EveryFormatComesOutAsEightBitRgb) {
  const vips::VImage teal = flat_image(6, 5, {0, 128, 128});
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {"jpeg", encoded(teal, ".jpg[Q=100]")}, {"png", encoded(teal, ".png")},
      {"tiff", encoded(teal, ".tif")},        {"webp", encoded(teal, ".webp[lossless]")},
      {"gif", encoded(teal, ".gif")},         {"bmp", testing::bmp_file(6, 5, 0, 128, 128)},
  };
  for (const Case& c : cases) {
    const DecodedImage decoded = decode_image(c.content).value();
    EXPECT_EQ(decoded.size, (PixelSize{6, 5})) << c.name;
    const std::vector<int> pixel = pixel_at(decoded.rgb, 3, 2);
    ASSERT_EQ(pixel.size(), 3u) << c.name;
    for (int band = 0; band < 3; ++band) {
      EXPECT_NEAR(pixel[band], (std::vector<int>{0, 128, 128})[band], 3) << c.name;
    }
  }
}

TEST(DecodeImageTest, ColourModesBecomeRgbAndTransparencyBecomesWhite) {
  const vips::VImage clear_red = flat_image(4, 4, {255, 0, 0, 0});
  const vips::VImage half_blue = flat_image(4, 4, {0, 0, 255, 128});
  // 16-bit RGBA at half alpha: black on white would mean the alpha was taken
  // against the wrong range.
  const vips::VImage half_blue_16 =
      (half_blue.cast(VIPS_FORMAT_USHORT) * 257)
          .cast(VIPS_FORMAT_USHORT)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  struct Case {
    std::string name;
    std::string content;
    std::vector<int> pixel;
  };
  const Case cases[] = {
      {"grey", encoded(flat_image(4, 4, {90}), ".png"), {90, 90, 90}},
      {"grey with clear alpha", encoded(flat_image(4, 4, {90, 0}), ".png"), kWhite},
      {"rgba fully clear", encoded(clear_red, ".png"), kWhite},
      {"rgba half blue", encoded(half_blue, ".png"), {127, 127, 255}},
      {"16-bit rgba half blue", encoded(half_blue_16, ".png[bitdepth=16]"), {127, 127, 255}},
      {"palette", encoded(flat_image(4, 4, {200, 50, 25}), ".png[palette]"), {200, 50, 25}},
      {"tiff with clear alpha", encoded(clear_red, ".tif"), kWhite},
      {"webp with clear alpha", encoded(clear_red, ".webp[lossless]"), kWhite},
  };
  for (const Case& c : cases) {
    const std::vector<int> pixel = decoded_pixel(c.content, 1, 1);
    ASSERT_EQ(pixel.size(), 3u) << c.name;
    for (int band = 0; band < 3; ++band) EXPECT_NEAR(pixel[band], c.pixel[band], 2) << c.name;
  }
}

TEST(DecodeImageTest, CmykJpegBecomesThreeChannels) {
  const vips::VImage cmyk =
      flat_image(8, 8, {0, 0, 0, 0})
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  const std::string content = encoded(cmyk, ".jpg");
  const DecodedImage decoded = decode_image(content).value();
  EXPECT_FALSE(decoded.three_channel_jpeg);
  const std::vector<int> pixel = pixel_at(decoded.rgb, 4, 4);
  ASSERT_EQ(pixel.size(), 3u);
  for (int v : pixel) EXPECT_GT(v, 230);  // no ink is near white
}

TEST(DecodeImageTest, ThreeChannelJpegIsMarkedForEmbedding) {
  EXPECT_TRUE(
      decode_image(encoded(flat_image(8, 8, {1, 2, 3}), ".jpg")).value().three_channel_jpeg);
  EXPECT_FALSE(decode_image(encoded(flat_image(8, 8, {9}), ".jpg")).value().three_channel_jpeg);
  EXPECT_FALSE(
      decode_image(encoded(flat_image(8, 8, {1, 2, 3}), ".png")).value().three_channel_jpeg);
}

TEST(DecodeImageTest, UsesPixelsAsStoredAndOnlyTheFirstFrame) {
  // An orientation tag that would turn the picture a quarter is not obeyed.
  vips::VImage wide = flat_image(20, 10, {1, 2, 3}).copy();
  wide.set("orientation", 6);
  const std::string jpeg = encoded(wide, ".jpg");
  EXPECT_EQ(size_text(decode_image(jpeg).value().size), "(20, 10)");

  // Two pages of 10 x 10, red over blue: the first comes out.
  const vips::VImage pages = flat_image(10, 10, {255, 0, 0})
                                 .join(flat_image(10, 10, {0, 0, 255}), VIPS_DIRECTION_VERTICAL);
  vips::VImage paged = pages.copy();
  paged.set("page-height", 10);
  const std::string tiff = encoded(paged, ".tif");
  const DecodedImage first = decode_image(tiff).value();
  EXPECT_EQ(size_text(first.size), "(10, 10)");
  EXPECT_EQ(pixel_at(first.rgb, 5, 5), (std::vector<int>{255, 0, 0}));
}

TEST(DecodeImageTest, ImageMagickIsOutOfReachEvenByName) {
  ASSERT_TRUE(ensure_vips_started());
  const std::string bmp = testing::bmp_file(4, 4, 1, 2, 3);
  // No loader libvips would pick for a BMP is left, and its own is blocked.
  EXPECT_THROW(vips::VImage::new_from_buffer(bmp.data(), bmp.size(), ""), vips::VError);
  VipsBlob* blob = vips_blob_new(nullptr, bmp.data(), bmp.size());
  EXPECT_THROW(vips::VImage::magickload_buffer(blob), vips::VError);
  vips_area_unref(VIPS_AREA(blob));
  vips_error_clear();
}

TEST(DecodeImageTest, RefusesContentOfOtherFormats) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"></svg>";
  for (const std::string& content : {svg, std::string("%PDF-1.4\n"), std::string("no image")}) {
    const Result<DecodedImage> decoded = decode_image(content);
    ASSERT_FALSE(decoded.ok()) << content;
    EXPECT_EQ(decoded.error().text(),
              "conteúdo não é uma imagem JPEG, PNG, BMP, TIFF, WebP ou GIF");
  }
}

TEST(DecodeImageTest, RefusesADecompressionBombFromItsHeader) {
  std::string bmp_bomb = testing::bmp_file(2, 2, 0, 0, 0);
  bmp_bomb[18] = '\x50', bmp_bomb[19] = '\xC3', bmp_bomb[20] = 0, bmp_bomb[21] = 0;  // 50000
  bmp_bomb[22] = '\x50', bmp_bomb[23] = '\xC3', bmp_bomb[24] = 0, bmp_bomb[25] = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& bomb : {png_declaring(50000, 50000), bmp_bomb}) {
    const Result<DecodedImage> decoded = decode_image(bomb);
    ASSERT_FALSE(decoded.ok()) << "bomb decoded";
    EXPECT_EQ(decoded.error().text(), "imagem com pixels demais: 50000 x 50000");
  }
  // Refused from the header: no time went into pixels.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(DecodeImageTest, TellsWhatALoaderDecodingTheWholeImageHolds) {
  const vips::VImage rgb = flat_image(40, 30, {10, 20, 30});
  const vips::VImage rgba16 =
      flat_image(40, 30, {1000, 2000, 3000, 65535})
          .cast(VIPS_FORMAT_USHORT)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  const std::uint64_t pixels = 40 * 30;
  struct Case {
    std::string name;
    std::string content;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      // Every DCT coefficient, two bytes per sample.
      {"progressive jpeg", encoded(rgb, ".jpg[interlace]"), pixels * 3 * 2},
      {"progressive grey jpeg", encoded(flat_image(40, 30, {99}), ".jpg[interlace]"), pixels * 2},
      {"baseline jpeg", encoded(rgb, ".jpg"), 0},
      // The whole image as the file stores it.
      {"interlaced png", encoded(rgb, ".png[interlace]"), pixels * 3},
      {"interlaced 16-bit png with alpha", encoded(rgba16, ".png[interlace]"), pixels * 4 * 2},
      {"png", encoded(rgb, ".png"), 0},
      {"tiff", encoded(rgb, ".tif"), 0},
      {"webp", encoded(rgb, ".webp"), pixels * 8},
      {"gif", encoded(rgb, ".gif"), pixels * 8},
      // stb_image's buffer of the whole file, three bytes a pixel.
      {"bmp", testing::bmp_file(40, 30, 10, 20, 30), pixels * 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_image(c.content).value().whole_frame_bytes, c.bytes) << c.name;
  }
}

TEST(DecodeImageTest, ReportsOnlyResolutionsTheFileRecords) {
  const vips::VImage plain = flat_image(20, 10, {5, 5, 5});
  const vips::VImage at_300_150 =
      plain.copy(vips::VImage::option()->set("xres", 300 / 25.4)->set("yres", 150 / 25.4));
  std::string png_without_phys = encoded(plain, ".png");
  // vips always writes pHYs; renamed, it is an unknown chunk that readers skip.
  const std::size_t phys = png_without_phys.find("pHYs");
  png_without_phys.replace(phys, 4, "xHYs");
  put_be32(png_without_phys, phys + 13,
           crc32_of(std::string_view(png_without_phys).substr(phys, 13)));
  std::string bmp_at_300_150 = testing::bmp_file(20, 10, 5, 5, 5);
  for (auto [at, per_metre] : {std::pair{38, 11811}, std::pair{42, 5906}}) {
    for (int i = 0; i < 4; ++i) bmp_at_300_150[at + i] = static_cast<char>(per_metre >> (8 * i));
  }
  struct Case {
    std::string name;
    std::string content;
    std::optional<double> x_dpi;
    std::optional<double> y_dpi;
  };
  const Case cases[] = {
      {"png with pHYs", encoded(at_300_150, ".png"), 300, 150},
      {"png without pHYs", png_without_phys, std::nullopt, std::nullopt},
      {"jpeg with resolution", encoded(at_300_150, ".jpg"), 300, 150},
      {"jpeg without any", encoded(plain, ".jpg[strip]"), std::nullopt, std::nullopt},
      {"tiff with resolution", encoded(at_300_150, ".tif"), 300, 150},
      {"webp", encoded(at_300_150, ".webp"), std::nullopt, std::nullopt},
      {"bmp without resolution", testing::bmp_file(20, 10, 5, 5, 5), std::nullopt, std::nullopt},
      {"bmp with resolution", bmp_at_300_150, 300, 150},
  };
  for (const Case& c : cases) {
    const DecodedImage decoded = decode_image(c.content).value();
    ASSERT_EQ(decoded.x_dpi.has_value(), c.x_dpi.has_value()) << c.name;
    ASSERT_EQ(decoded.y_dpi.has_value(), c.y_dpi.has_value()) << c.name;
    if (c.x_dpi) {
      EXPECT_NEAR(*decoded.x_dpi, *c.x_dpi, 0.5) << c.name;
      EXPECT_NEAR(*decoded.y_dpi, *c.y_dpi, 0.5) << c.name;
    }
  }
}

// Whether libvips, reading every pixel of `content` at full size, fails.
bool full_decode_fails(const std::string& content) {
  try {
    for_each_row(decode_image(content).value().rgb, [](const unsigned char*, int) {});
    return false;
  } catch (const vips::VError& e) {
    vips_failure_text(e);
    return true;
  }
}

TEST(CheckJpegDataTest, RefusesAllThatReadingEveryPixelRefuses) {
  const vips::VImage noise = noise_image(640, 480);
  struct Source {
    std::string name;
    std::string jpeg;
  };
  const Source sources[] = {
      {"baseline", encoded(noise, ".jpg")},
      {"progressive", encoded(noise, ".jpg[interlace]")},
      {"restart markers", encoded(noise, ".jpg[restart_interval=4]")},
      {"4:4:4", encoded(noise, ".jpg[Q=95,subsample_mode=off]")},
      {"grey", encoded(noise.extract_band(0), ".jpg")},
  };
  std::mt19937 random(19);
  // Each damage changes the file from its first scan on.
  const auto scratch = [&](std::string jpeg, double at, std::size_t length) {
    const std::size_t scan = jpeg.find("\xFF\xDA");
    const std::size_t from = scan + static_cast<std::size_t>((jpeg.size() - scan) * at);
    for (std::size_t i = from; i < from + length && i + 2 < jpeg.size(); ++i) {
      jpeg[i] = static_cast<char>(random() % 0xFF);
    }
    return jpeg;
  };
  const auto with_marker = [](std::string jpeg, double at, std::string_view marker) {
    return jpeg.insert(static_cast<std::size_t>(jpeg.size() * at), marker);
  };
  struct Damage {
    std::string name;
    std::function<std::string(const std::string&)> apply;
    std::optional<bool> refused;  // where the outcome is known for every source
  };
  const Damage damages[] = {
      {"none", [](const std::string& j) { return j; }, false},
      {"cut at a tenth", [](const std::string& j) { return j.substr(0, j.size() / 10); }, true},
      {"cut in half", [](const std::string& j) { return j.substr(0, j.size() / 2); }, true},
      // libvips refuses some of these, by how far its decoder had read ahead.
      {"cut before the end marker", [](const std::string& j) { return j.substr(0, j.size() - 2); },
       true},
      {"a few bytes scratched", [&](const std::string& j) { return scratch(j, 0.5, 4); },
       std::nullopt},
      {"a long stretch scratched", [&](const std::string& j) { return scratch(j, 0.3, 4000); },
       std::nullopt},
      {"the rest scratched", [&](const std::string& j) { return scratch(j, 0.1, j.size()); },
       std::nullopt},
      // Taken as the end of a file cut short and mended, as every reader does.
      {"end marker in the middle",
       [&](const std::string& j) { return with_marker(j, 0.5, "\xFF\xD9"); }, std::nullopt},
      {"frame marker in the middle",
       [&](const std::string& j) { return with_marker(j, 0.5, "\xFF\xC0\x00\x02"); }, true},
  };
  for (const Source& source : sources) {
    for (const Damage& damage : damages) {
      const std::string content = damage.apply(source.jpeg);
      const bool refused = !check_jpeg_data(content).ok();
      const std::string name = source.name + ", " + damage.name;
      if (full_decode_fails(content)) {
        EXPECT_TRUE(refused) << name;
      }
      if (damage.refused) {
        EXPECT_EQ(refused, *damage.refused) << name;
      }
    }
  }
}

TEST(CheckJpegDataTest, TellsACutFileFromDamagedData) {
  const std::string jpeg = encoded(noise_image(64, 48), ".jpg");
  const auto failure = [](const std::string& content) {
    const Status checked = check_jpeg_data(content);
    return checked.ok() ? std::string() : checked.error().text();
  };
  EXPECT_EQ(failure(jpeg.substr(0, jpeg.size() / 2)),
            "imagem JPEG incompleta: o arquivo acaba antes dos dados da imagem");
  std::string no_tables = jpeg;
  // A comment in place of the quantisation tables.
  for (std::size_t at = 0; (at = no_tables.find("\xFF\xDB", at)) != std::string::npos;) {
    no_tables[at + 1] = '\xFE';
  }
  EXPECT_EQ(failure(no_tables), "dados da imagem JPEG danificados");
  EXPECT_EQ(failure(jpeg), "");
}

}  // namespace
}  // namespace velmora::tools
