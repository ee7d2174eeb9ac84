// The image tool through the program's application, in process: the PDF it
// answers is checked with poppler (page sizes, the stored images, a rendered
// pixel per page) and the console lines it prints are compared exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <regex>
#include <sstream>

#include "in_process_app.h"
#include "modules/images/image_orientation.h"
#include "modules/images/test_images.h"

namespace velmora::testing {
namespace {

using tools::testing::encoded;
using tools::testing::flat_image;

const std::vector<int> kRed{255, 0, 0};
const std::vector<int> kGreen{0, 255, 0};
const std::vector<int> kBlue{0, 0, 255};
const std::vector<int> kWhite{255, 255, 255};

Part image(const std::string& name, const std::string& content) {
  return Part::file("imagens", name, content, "image/png");
}

std::string png(int width, int height, const std::vector<int>& rgb) {
  return encoded(flat_image(width, height, {double(rgb[0]), double(rgb[1]), double(rgb[2])}),
                 ".png");
}

// Whether a rendered colour is `want`, give or take rounding in the viewer.
::testing::AssertionResult is_colour(const std::vector<int>& got, const std::vector<int>& want) {
  bool same = got.size() == want.size();
  for (std::size_t i = 0; same && i < got.size(); ++i) same = std::abs(got[i] - want[i]) <= 4;
  if (same) return ::testing::AssertionSuccess();
  auto text = [](const std::vector<int>& c) {
    std::string t;
    for (int v : c) {
      if (!t.empty()) t += ',';
      t += std::to_string(v);
    }
    return "(" + t + ")";
  };
  return ::testing::AssertionFailure() << text(got) << " is not " << text(want);
}

bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// Whether `a` is the tool's page showing `erro`, not a download.
bool shows(const Answer& a, const std::string& erro) {
  return a.status == 200 && a.header("content-disposition").empty() &&
         a.body.find(erro) != std::string::npos;
}

// What poppler sees in a PDF.
class PdfView {
 public:
  explicit PdfView(const fs::path& file) : file_(file) {}

  // "W x H" of every page, in points.
  std::vector<std::string> page_sizes() const {
    auto [status, out] = run_command({"pdfinfo", "-f", "1", "-l", "1000", file_.string()});
    std::vector<std::string> sizes;
    std::regex line(R"(Page +\d+ size: +(\S+ x \S+) pts)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
      sizes.push_back((*it)[1]);
    }
    return sizes;
  }

  // "type WxH colour encoding" of every stored image (a soft mask too), in
  // page order, as "image 40x30 rgb jpeg".
  std::vector<std::string> images() const {
    auto [status, out] = run_command({"pdfimages", "-list", file_.string()});
    std::vector<std::string> rows;
    const std::regex row(R"(^ +\d+ +\d+ +(\w+) +(\d+) +(\d+) +(\w+) +\d+ +\d+ +(\w+))");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, row)) {
        rows.push_back(m[1].str() + " " + m[2].str() + "x" + m[3].str() + " " + m[4].str() + " " +
                       m[5].str());
      }
    }
    return rows;
  }

  // The pixel at the centre of page `n` (from 1), rendered small.
  std::vector<int> centre_pixel(int n) const {
    const vips::VImage rendered = render(n);
    return tools::testing::pixel_at(rendered, rendered.width() / 2, rendered.height() / 2);
  }

  // The colours in the middle of each quarter of page `n`, rendered small:
  // top left, top right, bottom left, bottom right.
  std::vector<std::vector<int>> quarter_pixels(int n) const {
    const vips::VImage rendered = render(n);
    const int w = rendered.width();
    const int h = rendered.height();
    return {tools::testing::pixel_at(rendered, w / 4, h / 4),
            tools::testing::pixel_at(rendered, 3 * w / 4, h / 4),
            tools::testing::pixel_at(rendered, w / 4, 3 * h / 4),
            tools::testing::pixel_at(rendered, 3 * w / 4, 3 * h / 4)};
  }

 private:
  vips::VImage render(int n) const {
    TempFolder folder;
    const std::string page = std::to_string(n);
    run_command({"pdftoppm", "-png", "-scale-to", "64", "-singlefile", "-f", page, "-l", page,
                 file_.string(), (folder.path() / "page").string()});
    return tools::testing::loaded(read_file(folder.path() / "page.png"));
  }

  fs::path file_;
};

class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(browser.sign_in());
    ASSERT_TRUE(browser.set_output_folder(output.path()));
  }

  Answer post(const std::vector<Part>& parts) { return browser.post_multipart("/imagens", parts); }

  // The downloaded PDF, saved for poppler; fails the test unless `a` is the download.
  fs::path downloaded(const Answer& a) {
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.header("content-disposition").find("attachment"), std::string::npos);
    EXPECT_NE(a.header("content-disposition").find("imagens_convertidas.pdf"), std::string::npos);
    fs::path file = scratch.path() / ("download" + std::to_string(++downloads_) + ".pdf");
    write_file(file, a.body);
    return file;
  }

  // The console lines of the image tool (warnings, resizes, the count), in order.
  std::vector<std::string> image_lines() {
    const std::string prefixes[] = {
        "⚠️  Formato não suportado ignorado: ", "⚠️  Imagem muito grande ignorada: ",
        "⚠️  Erro ao processar imagem ", "🔄 Imagem redimensionada: "};
    std::vector<std::string> lines;
    std::istringstream console(program.console());
    for (std::string line; std::getline(console, line);) {
      const bool of_tool =
          matches(line, "✅ \\d+ imagens convertidas para PDF") ||
          std::any_of(std::begin(prefixes), std::end(prefixes),
                      [&](const std::string& prefix) { return line.starts_with(prefix); });
      if (of_tool) lines.push_back(line);
    }
    return lines;
  }

  InProcessApp program;
  Browser browser{program};
  TempFolder output;
  TempFolder scratch;
  int downloads_ = 0;
};

TEST_F(Images, EveryAcceptedFormatBecomesAPageInUploadOrder) {
  const vips::VImage yellow = flat_image(30, 60, {255, 255, 0});
  const Answer a = post({
      image("c.png", png(40, 30, kRed)),
      image("a.JPG", encoded(flat_image(50, 20, {0, 255, 0}), ".jpg[Q=100]")),
      image("b.bmp", tools::testing::bmp_file(30, 60, 0, 0, 255)),
      image("e.tiff", encoded(yellow, ".tif")),
      image("d.webp", encoded(flat_image(20, 20, {255, 0, 255}), ".webp[lossless]")),
      image("f.jpeg", encoded(flat_image(10, 70, {0, 255, 255}), ".jpg[Q=100]")),
  });
  const PdfView pdf(downloaded(a));

  EXPECT_EQ(pdf.page_sizes(), (std::vector<std::string>{"40 x 30", "50 x 20", "30 x 60", "30 x 60",
                                                        "20 x 20", "10 x 70"}));
  const std::vector<int> expected[] = {kRed,          kGreen,        kBlue,
                                       {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(is_colour(pdf.centre_pixel(n), expected[n - 1])) << n;
  // The JPEGs go in as they are; the rest is lossless.
  EXPECT_EQ(pdf.images(),
            (std::vector<std::string>{"image 40x30 rgb image", "image 50x20 rgb jpeg",
                                      "image 30x60 rgb image", "image 30x60 rgb image",
                                      "image 20x20 rgb image", "image 10x70 rgb jpeg"}));
  EXPECT_TRUE(program.wait_for("✅ 6 imagens convertidas para PDF\n"));
  EXPECT_EQ(image_lines(), (std::vector<std::string>{"✅ 6 imagens convertidas para PDF"}));

  // Nothing of the uploads reaches the disk: the result is the only work file,
  // and its timestamped copy is the same PDF.
  const std::vector<std::string> work = list_names(program.upload_folder());
  ASSERT_EQ(work.size(), 1u);
  EXPECT_TRUE(matches(work[0], "imagens_convertidas_[0-9a-f]{16}\\.pdf")) << work[0];
  const std::vector<std::string> copies = list_names(output.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(matches(copies[0], "imagens_convertidas_\\d{8}_\\d{6}\\.pdf")) << copies[0];
  EXPECT_EQ(read_file(output.path() / copies[0]), a.body);
  EXPECT_TRUE(program.wait_for("💾 Arquivo salvo em: " + (output.path() / copies[0]).string()));
}

TEST_F(Images, ASingleTransparentImageGivesOneWhiteRgbPage) {
  const Answer a = post({image("vidro.png", encoded(flat_image(40, 40, {255, 0, 0, 0}), ".png"))});
  const PdfView pdf(downloaded(a));
  EXPECT_EQ(pdf.page_sizes(), (std::vector<std::string>{"40 x 40"}));
  // Three channels and no soft mask: the transparency is gone, as on paper.
  EXPECT_EQ(pdf.images(), (std::vector<std::string>{"image 40x40 rgb image"}));
  EXPECT_TRUE(is_colour(pdf.centre_pixel(1), kWhite));
  EXPECT_TRUE(program.wait_for("✅ 1 imagens convertidas para PDF\n"));
}

TEST_F(Images, EndingsAreTestedOnTheNameAsUploaded) {
  const std::string red = png(8, 8, kRed);
  const Answer a = post({
      image("foto.tif", red),
      image("foto.gif", red),
      image("", red),  // a file input left empty
      image("foto", red),
      image("日本.jpg", red),
      image("../../pasta/foto.JPG", red),
  });
  const PdfView pdf(downloaded(a));
  EXPECT_EQ(pdf.page_sizes().size(), 2u);
  EXPECT_TRUE(program.wait_for("✅ 2 imagens convertidas para PDF\n"));
  EXPECT_EQ(image_lines(), (std::vector<std::string>{
                               "⚠️  Formato não suportado ignorado: foto.tif",
                               "⚠️  Formato não suportado ignorado: foto.gif",
                               "⚠️  Formato não suportado ignorado: foto",
                               "✅ 2 imagens convertidas para PDF",
                           }));
}

TEST_F(Images, TwentyMebibytesAreAcceptedAndOneByteMoreIsNot) {
  // A JPEG reader stops at the end-of-image marker, so padding after it makes
  // a valid image of any size. The ending comes first: a large .gif is only
  // reported for its ending.
  const std::string jpeg = encoded(flat_image(16, 16, {0, 0, 255}), ".jpg");
  const std::string exact = jpeg + std::string(20971520 - jpeg.size(), '\0');
  const Answer a = post({
      image("limite.jpg", exact),
      image("grande.jpg", exact + '\0'),
      image("grande.gif", exact + '\0'),
  });
  const PdfView pdf(downloaded(a));
  EXPECT_EQ(pdf.page_sizes(), (std::vector<std::string>{"16 x 16"}));
  EXPECT_TRUE(program.wait_for("✅ 1 imagens convertidas para PDF\n"));
  EXPECT_EQ(image_lines(), (std::vector<std::string>{
                               "⚠️  Imagem muito grande ignorada: grande.jpg",
                               "⚠️  Formato não suportado ignorado: grande.gif",
                               "✅ 1 imagens convertidas para PDF",
                           }));
  EXPECT_EQ(a.left_out(), (std::vector<std::string>{"grande.jpg (muito grande)",
                                                    "grande.gif (formato não aceito)"}));
}

TEST_F(Images, ContentDecidesTheFormatAndUnreadableContentIsPassedOver) {
  const std::string jpeg = encoded(flat_image(64, 48, {0, 255, 0}), ".jpg");
  const std::string noisy =
      encoded((vips::VImage::gaussnoise(300, 200) * 3).cast(VIPS_FORMAT_UCHAR), ".jpg");
  const Answer a = post({
      image("png_de_verdade.jpg", png(30, 20, kRed)),
      image("gif_de_verdade.png", encoded(flat_image(20, 10, {0, 0, 255}), ".gif")),
      image("texto.png", "isto não é uma imagem"),
      image("documento.jpg", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"),
      image("desenho.png",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"></svg>"),
      image("cortada.jpg", noisy.substr(0, noisy.size() / 2)),
      image("bomba.png", tools::testing::png_declaring(50000, 50000)),
      image("ok.jpg", jpeg),
  });
  const PdfView pdf(downloaded(a));
  EXPECT_EQ(pdf.page_sizes(), (std::vector<std::string>{"30 x 20", "20 x 10", "64 x 48"}));
  EXPECT_TRUE(is_colour(pdf.centre_pixel(1), kRed));
  EXPECT_TRUE(program.wait_for("✅ 3 imagens convertidas para PDF\n"));
  const std::vector<std::string> lines = image_lines();
  ASSERT_EQ(lines.size(), 6u) << program.console();
  const std::string not_an_image = ": conteúdo não é uma imagem JPEG, PNG, BMP, TIFF, WebP ou GIF";
  EXPECT_EQ(lines[0], "⚠️  Erro ao processar imagem texto.png" + not_an_image);
  EXPECT_EQ(lines[1], "⚠️  Erro ao processar imagem documento.jpg" + not_an_image);
  EXPECT_EQ(lines[2], "⚠️  Erro ao processar imagem desenho.png" + not_an_image);
  EXPECT_TRUE(lines[3].starts_with("⚠️  Erro ao processar imagem cortada.jpg: ")) << lines[3];
  EXPECT_EQ(lines[4],
            "⚠️  Erro ao processar imagem bomba.png: imagem com pixels demais: 50000 x 50000");
  EXPECT_EQ(lines[5], "✅ 3 imagens convertidas para PDF");
  // The page is told which ones were left out, by their names as uploaded.
  EXPECT_EQ(a.left_out(),
            (std::vector<std::string>{"texto.png (formato não aceito)",
                                      "documento.jpg (formato não aceito)",
                                      "desenho.png (formato não aceito)",
                                      "cortada.jpg (danificado)", "bomba.png (danificado)"}));
}

TEST_F(Images, LargeImagesAreScaledToTheirExactSizes) {
  struct Case {
    int width, height;
    const char* line;    // the resize line's size, or nothing
    const char* stored;  // the page image
  };
  const Case cases[] = {
      {3000, 3000, nullptr, "3000x3000"},        {3001, 3001, "(3000, 3000)", "3000x3000"},
      {6000, 4000, "(3000, 2000)", "3000x2000"}, {4000, 6000, "(2000, 3000)", "2000x3000"},
      {5000, 3333, "(3000, 1999)", "3000x1999"}, {4000, 1000, "(3000, 750)", "3000x750"},
      {4177, 1000, "(2999, 718)", "2999x718"},
  };
  std::vector<Part> parts;
  std::vector<std::string> expected_lines, expected_images;
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    parts.push_back(image(name, png(c.width, c.height, kGreen)));
    if (c.line) expected_lines.push_back("🔄 Imagem redimensionada: " + name + " -> " + c.line);
    expected_images.push_back("image " + std::string(c.stored) + " rgb image");
  }
  // A new height of 0 cannot be made: a warning, and no resize line.
  parts.push_back(image("fio.png", png(12000, 1, kGreen)));
  expected_lines.push_back(
      "⚠️  Erro ao processar imagem fio.png: tamanho reduzido impossível: (3000, 0)");
  expected_lines.push_back("✅ 7 imagens convertidas para PDF");

  const PdfView pdf(downloaded(post(parts)));
  EXPECT_EQ(pdf.images(), expected_images);
  EXPECT_TRUE(is_colour(pdf.centre_pixel(7), kGreen));
  EXPECT_TRUE(program.wait_for("✅ 7 imagens convertidas para PDF\n"));
  EXPECT_EQ(image_lines(), expected_lines);
}

// The content stream of each page.
std::vector<std::string> page_contents(const std::string& pdf_bytes) {
  QPDF pdf;
  pdf.processMemoryFile("imagens", pdf_bytes.data(), pdf_bytes.size());
  std::vector<std::string> contents;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    std::shared_ptr<Buffer> data = page.getObjectHandle().getKey("/Contents").getStreamData();
    contents.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return contents;
}

// Where each page draws its image, from its content stream: the move to the
// picture's corner and its sides, as "x y w h", rounded to 0.01 pt.
std::vector<std::string> drawn_rectangles(const std::string& pdf_bytes) {
  std::vector<std::string> rectangles;
  const std::regex drawing(R"(^q (?:1 0 0 1 (\S+) (\S+) cm )?(\S+) 0 0 (\S+) 0 0 cm /Im0 Do Q\n$)");
  for (const std::string& content : page_contents(pdf_bytes)) {
    std::smatch m;
    if (!std::regex_match(content, m, drawing)) {
      rectangles.push_back("(unexpected) " + content);
      continue;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", m[1].matched ? std::stod(m[1]) : 0.0,
                  m[2].matched ? std::stod(m[2]) : 0.0, std::stod(m[3]), std::stod(m[4]));
    rectangles.push_back(text);
  }
  return rectangles;
}

// The horizontal resolution at which each image is drawn, from pdfimages -list.
std::vector<int> drawn_ppi(const fs::path& file) {
  auto [status, out] = run_command({"pdfimages", "-list", file.string()});
  std::vector<int> ppi;
  const std::regex row(R"(^ +\d+ +\d+ +image(?: +\S+){9} +(\d+) +\d+ )");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) ppi.push_back(std::stoi(m[1]));
  }
  return ppi;
}

TEST_F(Images, PageSizesAndMarginsPlaceTheImageAndKeepItsPixels) {
  // A landscape PNG and a portrait JPEG that keeps its bytes, both at 72 dpi.
  const std::vector<Part> images = {
      image("largo.png", png(400, 300, kRed)),
      image("alto.jpg", encoded(flat_image(300, 400, {0, 0, 255}), ".jpg[Q=100]"))};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> sizes;
    std::vector<std::string> rectangles;
    std::vector<int> ppi;
  } cases[] = {
      {"the image's own size, as before",
       {},
       {"400 x 300", "300 x 400"},
       {"0.00 0.00 400.00 300.00", "0.00 0.00 300.00 400.00"},
       {72, 72}},
      {"the image's own size with a margin",
       {{"tamanho", "imagem"}, {"margem", "1"}},
       {"456.693 x 356.693", "356.693 x 456.693"},
       {"28.35 28.35 400.00 300.00", "28.35 28.35 300.00 400.00"},
       {72, 72}},
      {"A4, each page turned to suit its image",
       {{"tamanho", "a4"}},
       {"841.89 x 595.276", "595.276 x 841.89"},
       {"24.09 0.00 793.70 595.28", "0.00 24.09 595.28 793.70"},
       {36, 36}},
      {"Letter with a margin",
       {{"tamanho", "carta"}, {"margem", "1"}},
       {"792 x 612", "612 x 792"},
       {"28.35 30.26 735.31 551.48", "30.26 28.35 551.48 735.31"},
       {39, 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Part> parts = images;
    for (const auto& [name, value] : c.fields) parts.push_back(Part::text(name, value));
    const Answer a = post(parts);
    const fs::path file = downloaded(a);
    const PdfView pdf(file);
    EXPECT_EQ(pdf.page_sizes(), c.sizes);
    EXPECT_EQ(drawn_rectangles(a.body), c.rectangles);
    EXPECT_EQ(drawn_ppi(file), c.ppi);
    // The pixels are the same in every case, the JPEG still its own bytes.
    EXPECT_EQ(pdf.images(),
              (std::vector<std::string>{"image 400x300 rgb image", "image 300x400 rgb jpeg"}));
    EXPECT_TRUE(is_colour(pdf.centre_pixel(1), kRed));
    EXPECT_TRUE(is_colour(pdf.centre_pixel(2), kBlue));
  }
  // Without the new fields the content stream is byte for byte what it was.
  EXPECT_EQ(page_contents(post(images).body),
            (std::vector<std::string>{"q 400 0 0 300 0 0 cm /Im0 Do Q\n",
                                      "q 300 0 0 400 0 0 cm /Im0 Do Q\n"}));

  const Answer unknown = post({images[0], Part::text("tamanho", "A5")});
  EXPECT_TRUE(shows(unknown, "Escolha o tamanho da página: o da imagem, A4 ou Carta."));
  const Answer margin = post({images[0], Part::text("margem", "2")});
  EXPECT_TRUE(shows(margin, "Escolha a margem: sem margem ou 1 cm."));
}

TEST_F(Images, OrientationTagsTurnThePageAndKeepThePixelsAsStored) {
  using tools::testing::with_orientation;
  const std::vector<int> kYellow{255, 255, 0};
  // Stored red, green / blue, yellow; as seen, for each tag.
  const std::vector<std::vector<int>> seen[] = {
      {},
      {kRed, kGreen, kBlue, kYellow},  // 1
      {kGreen, kRed, kYellow, kBlue},  // 2: mirrored
      {kYellow, kBlue, kGreen, kRed},  // 3: half a turn
      {kBlue, kYellow, kRed, kGreen},  // 4: mirrored top to bottom
      {kRed, kBlue, kGreen, kYellow},  // 5: along the diagonal
      {kBlue, kRed, kYellow, kGreen},  // 6: a quarter turn clockwise
      {kYellow, kGreen, kBlue, kRed},  // 7
      {kGreen, kYellow, kRed, kBlue},  // 8: a quarter turn counter-clockwise
  };
  struct Case {
    std::string suffix;
    int tag;
    int seen_as;  // the tag it is shown by: an invalid one by 1
  };
  std::vector<Case> cases;
  for (int tag = 1; tag <= 8; ++tag) cases.push_back({".jpg[Q=95,strip]", tag, tag});
  cases.push_back({".jpg[Q=95,strip]", 0, 1});
  cases.push_back({".jpg[Q=95,strip]", 9, 1});
  cases.push_back({".png", 2, 2});
  cases.push_back({".png", 6, 6});
  cases.push_back({".tiff", 3, 3});
  cases.push_back({".tiff", 8, 8});
  cases.push_back({".webp[lossless,strip]", 5, 5});
  cases.push_back({".webp[Q=95,strip]", 7, 7});

  const vips::VImage stored = tools::testing::quarters_image(80, 40);
  std::vector<Part> parts;
  std::vector<std::string> uploads;
  for (const Case& c : cases) {
    uploads.push_back(with_orientation(stored, c.suffix, c.tag));
    const std::string ending = c.suffix.substr(0, c.suffix.find('['));
    parts.push_back(image("foto_" + std::to_string(c.tag) + ending, uploads.back()));
  }
  // A photo over the side bound: its stored pixels are scaled as ever, and
  // its page is turned.
  const std::string large =
      with_orientation(tools::testing::quarters_image(4000, 2000), ".jpg[Q=90,strip]", 6);
  parts.push_back(image("grande.jpg", large));

  const Answer a = post(parts);
  const PdfView pdf(downloaded(a));
  const std::vector<std::string> sizes = pdf.page_sizes();
  ASSERT_EQ(sizes.size(), cases.size() + 1) << program.console();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].suffix + " " + std::to_string(cases[i].tag));
    EXPECT_EQ(sizes[i], tools::swaps_sides(cases[i].seen_as) ? "40 x 80" : "80 x 40");
    const std::vector<std::vector<int>> quarters = pdf.quarter_pixels(static_cast<int>(i + 1));
    for (int q = 0; q < 4; ++q) EXPECT_TRUE(is_colour(quarters[q], seen[cases[i].seen_as][q])) << q;
    // A JPEG goes into its page byte for byte, its tag and all.
    if (cases[i].suffix.starts_with(".jpg")) {
      EXPECT_NE(a.body.find(uploads[i]), std::string::npos);
    }
  }
  EXPECT_EQ(sizes.back(), "1500 x 3000");
  const std::vector<std::vector<int>> quarters = pdf.quarter_pixels(static_cast<int>(sizes.size()));
  for (int q = 0; q < 4; ++q) EXPECT_TRUE(is_colour(quarters[q], seen[6][q])) << q;
  const std::vector<std::string> stored_images = pdf.images();
  ASSERT_EQ(stored_images.size(), sizes.size());
  EXPECT_EQ(stored_images.front(), "image 80x40 rgb jpeg");
  EXPECT_EQ(stored_images.back(), "image 3000x1500 rgb jpeg");
  EXPECT_TRUE(program.wait_for("✅ 17 imagens convertidas para PDF\n"));
  EXPECT_EQ(program.count("🔄 Imagem redimensionada: grande.jpg -> (3000, 1500)\n"), 1);
}

TEST_F(Images, RefusesWhenNothingIsLeftToConvert) {
  EXPECT_TRUE(shows(post({Part::text("outro", "x")}), "Nenhuma imagem selecionada."));
  EXPECT_TRUE(shows(post({image("", "")}), "Nenhuma imagem válida encontrada."));
  EXPECT_TRUE(shows(post({image("foto.gif", png(8, 8, kRed)), image("texto.png", "texto")}),
                    "Nenhuma imagem válida encontrada."));
  EXPECT_TRUE(program.wait_for("⚠️  Erro ao processar imagem texto.png: "));
  EXPECT_EQ(image_lines().size(), 2u);
  EXPECT_TRUE(list_names(program.upload_folder()).empty());
  EXPECT_TRUE(list_names(output.path()).empty());
}

TEST_F(Images, APdfThatCannotBeWrittenEndsInTheCatchAll) {
  fs::remove_all(program.upload_folder());
  EXPECT_TRUE(shows(post({image("foto.png", png(8, 8, kRed))}), "Erro ao processar imagens."));
  EXPECT_TRUE(program.wait_for("❌ Erro ao converter imagens: "));
  EXPECT_EQ(program.count("imagens convertidas para PDF"), 0);
  EXPECT_TRUE(list_names(output.path()).empty());
}

TEST_F(Images, TakesAHundredImagesAndRefusesAHundredAndOne) {
  std::vector<Part> parts;
  for (int i = 0; i < 100; ++i) {
    // Page i is i + 1 points wide, so the page order shows in the sizes.
    parts.push_back(image("img" + std::to_string(i) + ".png", png(i + 1, 5, kBlue)));
  }
  const PdfView pdf(downloaded(post(parts)));
  const std::vector<std::string> sizes = pdf.page_sizes();
  ASSERT_EQ(sizes.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sizes[i], std::to_string(i + 1) + " x 5");
  EXPECT_TRUE(program.wait_for("✅ 100 imagens convertidas para PDF\n"));

  parts.push_back(image("", ""));
  EXPECT_TRUE(shows(post(parts), "Muitas imagens selecionadas. Limite: 100 imagens."));
  EXPECT_EQ(list_names(output.path()).size(), 1u);
}

}  // namespace
}  // namespace velmora::testing
