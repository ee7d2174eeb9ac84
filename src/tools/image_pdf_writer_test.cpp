/*
 * Checks the written PDFs from the outside, with the command-line tools of qpdf and poppler,
 * instead of looking into the writer. Each test encodes a vips image, turns the bytes into a
 * PageImage through prepare_page, writes the PDF to the fixture's one path and reads it back as a
 * page size, a rendered page or the image as stored. Later writes use that same path, so whatever
 * a test needs from one PDF has to be taken before the next write.
 */
#include "tools/image_pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "modules/images/test_images.h"

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;
using testing::encoded;
using testing::flat_image;

// Returns what the command prints to standard output. The exit status is dropped, so a test that
// needs it appends `echo $?` and compares the text; a pipe that cannot be opened gives an empty
// string.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// A file that cannot be opened gives an empty string and no error, so a tool that wrote nothing is
// noticed only when the caller uses the bytes.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

class ImagePdfWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's
    // directories; tests within one process reuse the name, as TearDown removes the directory
    // after each.
    dir_ = fs::temp_directory_path() / ("image_pdf_writer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    pdf_ = dir_ / "out.pdf";
  }
  void TearDown() override { fs::remove_all(dir_); }

  PageImage page(const std::string& content) {
    PreparedPage prepared = prepare_page(content);
    // EXPECT, because gtest's ASSERT cannot be used in a function that returns a value; after a
    // failure the test goes on with an empty PageImage.
    EXPECT_TRUE(prepared.page) << prepared.error;
    return std::move(prepared.page).value_or(PageImage{});
  }

  // "W x H" of page `n` as pdfinfo reports it.
  std::string page_size(int n) {
    std::string info = run("pdfinfo -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" +
                           pdf_.string() + "' 2>&1");
    // The number is right-aligned in five columns: four spaces before 1, three before 10. The key
    // is therefore right up to page 99.
    const std::string key =
        "Page" + std::string(n < 10 ? "    " : "   ") + std::to_string(n) + " size:  ";
    const std::size_t at = info.find(key);
    // Returning the whole output makes the failed comparison print what pdfinfo said, its errors
    // included.
    if (at == std::string::npos) return info;
    const std::size_t end = info.find(" pts", at);
    return info.substr(at + key.size(), end - at - key.size());
  }

  // The centre pixel of page `n` rendered at 72 dpi.
  std::vector<int> centre_pixel(int n) {
    const fs::path prefix = dir_ / ("page" + std::to_string(n));
    run("pdftoppm -r 72 -png -singlefile -f " + std::to_string(n) + " -l " + std::to_string(n) +
        " '" + pdf_.string() + "' '" + prefix.string() + "'");
    const vips::VImage rendered = testing::loaded(read_file(prefix.string() + ".png"));
    return testing::pixel_at(rendered, rendered.width() / 2, rendered.height() / 2);
  }

  fs::path dir_;
  fs::path pdf_;
};

TEST_F(ImagePdfWriterTest, WritesOnePageOfItsImageSizePerImageInOrder) {
  std::vector<PageImage> pages;
  pages.push_back(page(encoded(flat_image(200, 100, {255, 0, 0}), ".jpg[Q=100]")));
  pages.push_back(page(encoded(flat_image(50, 80, {0, 0, 255}), ".png")));
  pages.push_back(page(encoded(flat_image(4000, 1000, {0, 255, 0}), ".webp[lossless]")));
  ASSERT_EQ(pages[0].encoding, PageEncoding::kDct);
  ASSERT_EQ(pages[1].encoding, PageEncoding::kPng);

  EXPECT_TRUE(write_image_pdf(pages, pdf_));

  EXPECT_EQ(run("qpdf --check '" + pdf_.string() + "' > /dev/null 2>&1; echo $?"), "0\n");
  EXPECT_NE(run("pdfinfo '" + pdf_.string() + "'").find("Pages:           3"), std::string::npos);
  EXPECT_EQ(page_size(1), "200 x 100");
  EXPECT_EQ(page_size(2), "50 x 80");
  // 4000 x 1000 passes the 3000 limit: the factor 3000 / 4000 = 0.75 gives 3000 x 750 pixels, at
  // one point per pixel.
  EXPECT_EQ(page_size(3), "3000 x 750");
  const std::vector<int> expected[] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  for (int n = 1; n <= 3; ++n) {
    const std::vector<int> pixel = centre_pixel(n);
    ASSERT_EQ(pixel.size(), 3u) << "page " << n;
    for (int band = 0; band < 3; ++band) {
      // JPEG is lossy even at quality 100, so a band may be off by up to 3.
      EXPECT_NEAR(pixel[band], expected[n - 1][band], 3) << "page " << n;
    }
  }
}

TEST_F(ImagePdfWriterTest, PngDataKeptAsItIsShowsWhatItsDecodingShows) {
  // Noise, so that a PNG writer that picks a filter per row uses them all.
  const auto noise = [](int bands) {
    vips::VImage image = vips::VImage::gaussnoise(60, 50).cast(VIPS_FORMAT_UCHAR);
    for (int b = 1; b < bands; ++b) {
      image = image.bandjoin(vips::VImage::gaussnoise(60, 50).cast(VIPS_FORMAT_UCHAR));
    }
    // 72 dpi, as the WebP copy's page has one point per pixel.
    return image.copy(
        vips::VImage::option()
            ->set("interpretation", bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB)
            ->set("xres", 72 / 25.4)
            ->set("yres", 72 / 25.4));
  };
  // Three bands and one take different /ColorSpace and /Colors values in the writer; a wrong
  // /Colors would undo the row filters with the wrong pixel distance.
  for (int bands : {3, 1}) {
    const vips::VImage original = noise(bands);
    const PageImage kept = page(encoded(
        original, ".png", vips::VImage::option()->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL)));
    const PageImage decoded = page(encoded(original, ".webp[lossless]"));
    ASSERT_EQ(kept.encoding, PageEncoding::kPng) << bands;
    ASSERT_EQ(decoded.encoding, PageEncoding::kFlate) << bands;

    EXPECT_TRUE(write_image_pdf({kept}, pdf_));
    EXPECT_EQ(run("qpdf --check '" + pdf_.string() + "' > /dev/null 2>&1; echo $?"), "0\n");
    run("pdfimages -png '" + pdf_.string() + "' '" + (dir_ / "kept").string() + "'");
    const vips::VImage stored = testing::loaded(read_file(dir_ / "kept-000.png"));
    EXPECT_EQ(stored.bands(), bands);
    EXPECT_EQ(0.0, (stored - original).abs().max()) << bands;
    // Has to run before the next write to the same path. With -singlefile the result is kept.png,
    // which does not collide with the kept-000.png of pdfimages.
    run("pdftoppm -r 72 -png -singlefile '" + pdf_.string() + "' '" + (dir_ / "kept").string() +
        "'");
    EXPECT_TRUE(write_image_pdf({decoded}, pdf_));
    run("pdftoppm -r 72 -png -singlefile '" + pdf_.string() + "' '" + (dir_ / "decoded").string() +
        "'");
    const vips::VImage shown = testing::loaded(read_file(dir_ / "kept.png"));
    const vips::VImage expected = testing::loaded(read_file(dir_ / "decoded.png"));
    ASSERT_EQ(shown.width(), expected.width()) << bands;
    EXPECT_EQ(0.0, (shown - expected).abs().max()) << bands;
  }
}

TEST_F(ImagePdfWriterTest, FlateRowsKeepDetailExactly) {
  // Stripes one pixel apart: any loss or a wrong predictor shows at once.
  const vips::VImage odd_column = (vips::VImage::xyz(64, 64).extract_band(0) % 2) == 1;
  const vips::VImage stripes =
      odd_column.ifthenelse(std::vector<double>{255, 255, 0}, std::vector<double>{0, 0, 255})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // Transparency keeps a PNG from going in as it is: its rows are filtered here.
  const PageImage filtered = page(encoded(stripes.bandjoin_const({255}), ".png"));
  ASSERT_EQ(filtered.encoding, PageEncoding::kFlate);
  EXPECT_TRUE(write_image_pdf({filtered}, pdf_));

  // The image as stored, decoded by poppler (rendering would smooth it).
  run("pdfimages -png '" + pdf_.string() + "' '" + (dir_ / "image").string() + "'");
  const vips::VImage stored = testing::loaded(read_file(dir_ / "image-000.png"));
  ASSERT_EQ(stored.width(), 64);
  ASSERT_EQ(stored.height(), 64);
  EXPECT_EQ(stored.bands(), 3);
  EXPECT_EQ(0.0, (stored - stripes).abs().max());
}

}  // namespace
}  // namespace velmora::tools
