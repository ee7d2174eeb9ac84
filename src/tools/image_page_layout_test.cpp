/*
 * Checks layout_page against expected page sizes and rectangles, and page_format_from against
 * forms built in memory. The first test runs a table of cases through one loop, covering the
 * picture's own size, both papers, scaling up and down, and the margin. The second covers the
 * defaults, accepted values and both refusal texts.
 */
#include "tools/image_page_layout.h"

#include <gtest/gtest.h>

namespace velmora::tools {
namespace {

// Rounded to four decimals, which is why the comparisons below allow 1e-3.
constexpr double kA4Width = 595.2756;
constexpr double kA4Height = 841.8898;
constexpr double kCm = 28.3465;

TEST(ImagePageLayoutTest, PlacesThePictureAsTheFormatAsks) {
  struct Case {
    const char* name;
    double width, height;
    PageFormat format;
    // In PageLayout's order: page width and height, x, y, then drawn width and height. The strip
    // on Letter scales by 792 / 1000, so its 10 points of height become 7.92.
    PageLayout expected;
  } cases[] = {
      {"own size", 300, 200, {}, {300, 200, 0, 0, 300, 200}},
      {"own size with margin",
       300,
       200,
       {PageSize::kImage, true},
       {300 + 2 * kCm, 200 + 2 * kCm, kCm, kCm, 300, 200}},
      // A 4000 x 3000 photo at 72 dpi fills an A4 page on its side.
      {"landscape photo on A4",
       4000,
       3000,
       {PageSize::kA4, false},
       {kA4Height, kA4Width, (kA4Height - 793.7008) / 2, 0, 793.7008, kA4Width}},
      {"portrait scan on A4, scaled up",
       100,
       200,
       {PageSize::kA4, false},
       {kA4Width, kA4Height, (kA4Width - kA4Height / 2) / 2, 0, kA4Height / 2, kA4Height}},
      {"square on Letter with margin",
       50,
       50,
       {PageSize::kLetter, true},
       {612, 792, kCm, (792 - (612 - 2 * kCm)) / 2, 612 - 2 * kCm, 612 - 2 * kCm}},
      {"wide strip on Letter",
       1000,
       10,
       {PageSize::kLetter, false},
       {792, 612, 0, (612 - 7.92) / 2, 792, 7.92}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's message; EXPECT_NEAR does not stop the loop, so the later
    // cases still run.
    SCOPED_TRACE(c.name);
    const PageLayout got = layout_page(c.width, c.height, c.format);
    EXPECT_NEAR(got.page_width, c.expected.page_width, 1e-3);
    EXPECT_NEAR(got.page_height, c.expected.page_height, 1e-3);
    EXPECT_NEAR(got.x, c.expected.x, 1e-3);
    EXPECT_NEAR(got.y, c.expected.y, 1e-3);
    EXPECT_NEAR(got.width, c.expected.width, 1e-3);
    EXPECT_NEAR(got.height, c.expected.height, 1e-3);
  }
}

TEST(ImagePageLayoutTest, ReadsTheFormAndRefusesOtherValues) {
  // Returns the whole Result, so that a check can read either the format or the error.
  auto format = [](const std::vector<std::pair<std::string, std::string>>& fields) {
    http::Form form;
    for (auto& [name, value] : fields) form.add_field(name, value);
    return page_format_from(form);
  };
  // An empty form must succeed, with both fields falling back to their defaults.
  EXPECT_EQ(format({})->size, PageSize::kImage);
  EXPECT_FALSE(format({})->margin);
  EXPECT_EQ(format({{"tamanho", "a4"}, {"margem", "1"}})->size, PageSize::kA4);
  EXPECT_TRUE(format({{"tamanho", "a4"}, {"margem", "1"}})->margin);
  EXPECT_EQ(format({{"tamanho", "carta"}})->size, PageSize::kLetter);
  EXPECT_EQ(format({{"tamanho", "A5"}}).error().text(),
            "Escolha o tamanho da página: o da imagem, A4 ou Carta.");
  EXPECT_EQ(format({{"margem", "2"}}).error().text(), "Escolha a margem: sem margem ou 1 cm.");
}

}  // namespace
}  // namespace velmora::tools
