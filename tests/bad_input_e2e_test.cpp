// Hostile input through HTTP against the installed program, whose memory and
// open files are watched while it works: content and structure bombs, giant
// and concurrent images, text fields and file parts in their thousands. Every
// one gets the documented page or status within its budget, the work folder
// keeps nothing but results, and the program goes on serving. The rest of the
// hostile input is in routes/bad_input_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <thread>

#include "program.h"
#include "reliability/damaged_inputs.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;

using BadInput = SignedInTest<Program>;

TEST_F(BadInput, ContentBombsAndSharedImagesAreSplitWithinAFewTimesTheUpload) {
  struct Case {
    const char* name;
    std::string bytes;
    // Members expected in the archive, one for each page of the upload.
    std::size_t pages;
    long growth_kib;  // what the program's peak may grow by
  } cases[] = {
      // 2 MB each, nothing held but the page as it stands in the file.
      {"page content of 2 GiB", content_bomb(2048, false), 1, 40 * 1024},
      {"form XObject content of 2 GiB", content_bomb(2048, true), 1, 40 * 1024},
      // 10 MB, an archive of 120 MB: the split's window of 128 MiB, and what
      // the threads that made pages keep of them.
      {"12 pages sharing an image of 10 MB", pages_sharing_one_image(12, 10 << 20), 12, 256 * 1024},
  };
  // Read once, before the first case. A peak does not fall again, so each case is held against the
  // same start and the cases stand in order of rising allowance; with the 256 MiB case first, its
  // peak could break the 40 MiB bound of the others.
  const long peak_before = peak_kib(program.pid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer s = browser.post_multipart("/separar", {pdf_part("pdf", "grande.pdf", c.bytes)});
    ASSERT_TRUE(is_download(s, "paginas_grande.zip")) << s.body.substr(0, 200);
    TempFolder scratch;
    write_file(scratch.path() / "a.zip", s.body);
    const auto members = tools::testing::read_archive(scratch.path() / "a.zip");
    ASSERT_EQ(members.size(), c.pages);
    for (const auto& member : members) {
      // The content is not decoded here: that alone would take 2 GiB.
      EXPECT_EQ(tools::testing::pdf_from_bytes(member.content)->getAllPages().size(), 1u);
    }
    // Sanitizers keep memory of their own, so the bound would say nothing about the program in
    // such a build.
    if (!kSanitizedBuild) {
      EXPECT_LE(peak_kib(program.pid()), peak_before + c.growth_kib)
          << "peak " << peak_before / 1024 << " MiB before, " << c.bytes.size() / 1024
          << " KiB uploaded";
    }
  }
  expect_unharmed("content bombs");
}

TEST_F(BadInput, StructureStreamBombsAreRefusedByEveryPdfToolWithinTheInflateBudget) {
  const std::string alfa = good_pdf("Alfa 1");
  const std::string bravo = good_pdf("Bravo 1");
  struct Case {
    const char* name;
    StructureBomb where;
  } cases[] = {
      {"object stream of 1 GiB", StructureBomb::kObjectStream},
      {"cross-reference stream of 1 GiB", StructureBomb::kCrossReference},
  };
  const std::string refused = "dados compactados que passam de 128 MiB ao descompactar";
  int merges = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file without the spaces is a sound one-page PDF.
    Answer sound = browser.post_multipart(
        "/proteger",
        {pdf_part("pdf", "bomba.pdf", structure_bomb(0, c.where)), Part::text("senha", "segredo")});
    ASSERT_TRUE(is_download(sound, "protegido_bomba.pdf")) << sound.body.substr(0, 200);
    EXPECT_TRUE(is_protected_pdf(sound.body));

    const std::string bomb = structure_bomb(1024, c.where);
    const long peak_before = peak_kib(program.pid());
    Answer p = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "bomba.pdf", bomb), Part::text("senha", "segredo")});
    EXPECT_TRUE(shows(p, kPdfCatchAll)) << p.status << " " << p.body.substr(0, 200);
    Answer s = browser.post_multipart("/separar", {pdf_part("pdf", "bomba.pdf", bomb)});
    EXPECT_TRUE(shows(s, kPdfCatchAll)) << s.status << " " << s.body.substr(0, 200);
    // Two bombs opened side by side share one request's budget, and the good
    // files beside them are merged.
    Answer m = browser.post_multipart(
        "/juntar", {pdf_part("pdfs", "bomba.pdf", bomb), pdf_part("pdfs", "alfa.pdf", alfa),
                    pdf_part("pdfs", "bomba2.pdf", bomb), pdf_part("pdfs", "bravo.pdf", bravo)});
    ASSERT_TRUE(is_download(m, "pdfs_juntados.pdf")) << m.body.substr(0, 200);
    EXPECT_EQ(page_texts(m.body), (std::vector<std::string>{"Alfa 1", "Bravo 1"}));
    ++merges;
    for (const char* name : {"bomba.pdf", "bomba2.pdf"}) {
      EXPECT_TRUE(program.wait_for(
          "⚠️  Erro ao processar " + std::string(name) + ": " + refused, 5s, merges))
          << program.console();
    }
    EXPECT_TRUE(program.wait_for("❌ Erro ao proteger PDF: " + refused, 5s, merges));
    EXPECT_TRUE(program.wait_for("❌ Erro ao separar PDF: " + refused, 5s, merges));
    if (!kSanitizedBuild) {
      EXPECT_LE(peak_kib(program.pid()), peak_before + 512 * 1024)
          << "peak " << peak_before / 1024 << " MiB before, " << bomb.size() / 1024
          << " KiB uploaded";
    }
    expect_unharmed(c.name);
  }
}

TEST_F(BadInput, GiantProgressiveJpegsAreDecodedWithinTheMemoryBudget) {
  // 14000 x 14000 pixels in 3 MB: libjpeg holds every coefficient of such a
  // file, 1.1 GiB, before its first row, so that no two fit the 1.5 GiB that
  // images may hold together.
  const std::string progressive = tools::testing::encoded(
      tools::testing::flat_image(14000, 14000, {120, 30, 200}), ".jpg[interlace,Q=90]");
  std::vector<Part> parts;
  // Three files in one request give the tool a reason to decode them side by side, which the
  // budget must prevent.
  for (int i = 1; i <= 3; ++i) {
    parts.push_back(Part::file("imagens", "progressiva_" + std::to_string(i) + ".jpg", progressive,
                               "image/jpeg"));
  }
  const long peak_before = peak_kib(program.pid());
  Answer a = browser.post_multipart("/imagens", parts);
  ASSERT_TRUE(is_download(a, "imagens_convertidas.pdf")) << a.body.substr(0, 200);
  EXPECT_EQ(page_texts(a.body).size(), 3u);
  EXPECT_TRUE(program.wait_for("✅ 3 imagens convertidas para PDF\n"));
  if (!kSanitizedBuild) {
    // One file needs 14000 x 14000 x 3 components x 2 bytes = 1,176,000,000 bytes. Two at once
    // would take about 2.2 GiB and break this bound of 2 GiB, while one after another stays below
    // it.
    EXPECT_LE(peak_kib(program.pid()), peak_before + 2 * 1024 * 1024)
        << "peak " << peak_before / 1024 << " MiB before";
  }
  expect_unharmed("progressive JPEGs");
}

TEST_F(BadInput, ConcurrentImageBombsShareOneMemoryBudget) {
  // 30000 x 6000 pixels of 16 bits a sample, flat, in a few megabytes: each
  // is decoded row by row, but its decode and resize keep hundreds of wide
  // rows, and all of them at once would take gigabytes.
  const std::string wide = tools::testing::encoded(
      (tools::testing::flat_image(30000, 6000, {120, 30, 200}).cast(VIPS_FORMAT_USHORT) * 256)
          .cast(VIPS_FORMAT_USHORT)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
      ".png[compression=1]");
  std::vector<Part> parts;
  for (int i = 1; i <= 6; ++i) {
    parts.push_back(
        Part::file("imagens", "larga_" + std::to_string(i) + ".png", wide, "image/png"));
  }
  std::vector<Browser> browsers;
  for (int b = 0; b < 3; ++b) browsers.push_back(signed_in(program, output.path()));
  const long peak_before = peak_kib(program.pid());
  std::vector<Answer> answers(browsers.size());
  std::vector<std::thread> requests;
  for (std::size_t b = 0; b < browsers.size(); ++b) {
    requests.emplace_back([&, b] { answers[b] = browsers[b].post_multipart("/imagens", parts); });
  }
  for (std::thread& request : requests) request.join();
  for (const Answer& a : answers) {
    ASSERT_TRUE(is_download(a, "imagens_convertidas.pdf")) << a.body.substr(0, 200);
    EXPECT_EQ(page_texts(a.body).size(), 6u);
  }
  EXPECT_TRUE(program.wait_for("✅ 6 imagens convertidas para PDF\n", 10s, 3));
  const long peak = peak_kib(program.pid());
  if (!kSanitizedBuild) {
    // The image budget of 1.5 GiB, and the uploads and pages of the requests.
    EXPECT_LE(peak, peak_before + (1536 + 256) * 1024)
        << "peak " << peak_before / 1024 << " MiB before, " << peak / 1024 << " MiB after";
  }
  expect_unharmed("image bombs");
}

TEST_F(BadInput, TextFieldsOverTheirLimitAreRefusedWithoutBeingHeld) {
  const long peak_before = peak_kib(program.pid());
  const std::string type = "multipart/form-data; boundary=limite";
  auto field = [](const std::string& name, std::size_t size) {
    return "--limite\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           std::string(size, 'a') + "\r\n";
  };
  // One address of 190 MB, eight times at once, not signed in.
  const std::string huge = post_request(
      Browser(), "/login", type, field("email", 190u << 20) + field("senha", 8) + "--limite--\r\n");
  std::vector<std::string> answers(8);
  std::vector<std::thread> senders;
  for (std::string& answer : answers) {
    senders.emplace_back([this, &huge, &answer] { answer = raw_exchange(program, huge, 120s); });
  }
  for (auto& sender : senders) sender.join();
  for (const std::string& answer : answers) {
    EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\r\n\r\nArquivo muito grande. Reduza o tamanho e tente novamente."),
              std::string::npos);
  }
  if (!kSanitizedBuild) {
    EXPECT_LE(peak_kib(program.pid()), peak_before + 64 * 1024)
        << "peak " << peak_before / 1024 << " MiB before";
  }
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"an address at its limit", "/login", field("email", 64u << 10) + field("senha", 8), 200},
      {"an address over it", "/login", field("email", (64u << 10) + 1) + field("senha", 8), 413},
      {"a password of 1 MiB", "/proteger", field("senha", 1u << 20), 200},
      {"a password over 1 MiB", "/proteger", field("senha", (1u << 20) + 1), 413},
  };
  for (const Case& c : cases) {
    const std::string answer =
        raw_exchange(program, post_request(browser, c.path, type, c.body + "--limite--\r\n"));
    EXPECT_EQ(status_of(answer), c.status) << c.name << ": " << answer.substr(0, 200);
  }
  expect_unharmed("text fields");
}

TEST_F(BadInput, ThousandsOfFilePartsHoldNeitherFilesNorTheSignedInUser) {
  auto part = [](const std::string& field, int n) {
    return "--limite\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"p" +
           std::to_string(n) + ".pdf\"\r\nContent-Type: application/pdf\r\n\r\nx\r\n";
  };
  const std::size_t files_before = open_files(program.pid());
  // An upload of 20,000 one-byte files that never ends, without a sign-in.
  auto held = std::make_unique<RawConnection>(program);
  std::string parts;
  for (int n = 0; n < 20000; ++n) parts += part("pdfs", n);
  ASSERT_TRUE(held->send_text(
      "POST /juntar HTTP/1.1\r\n" + std::string("Host: 127.0.0.1:5000\r\n") +
      "Content-Type: multipart/form-data; boundary=limite\r\nContent-Length: 100000000\r\n\r\n" +
      parts));
  std::this_thread::sleep_for(1s);
  EXPECT_LE(open_files(program.pid()), files_before + 8);
  // The signed-in user merges meanwhile.
  tools::testing::TestPdf pages;
  pages.page_texts = {"a"};
  Answer merged = browser.post_multipart("/juntar", {pdf_part("pdfs", "a.pdf", pdf_bytes(pages)),
                                                     pdf_part("pdfs", "b.pdf", pdf_bytes(pages))});
  EXPECT_TRUE(is_download(merged, "pdfs_juntados.pdf")) << merged.body.substr(0, 300);

  // The same 20,000 files whole, signed in: the tool still tells how many it takes.
  std::string images;
  for (int n = 0; n < 20000; ++n) images += part("imagens", n);
  const std::string answer = raw_exchange(
      program, post_request(browser, "/imagens", "multipart/form-data; boundary=limite",
                            images + "--limite--\r\n"));
  EXPECT_EQ(status_of(answer), 200);
  EXPECT_NE(answer.find("Muitas imagens selecionadas. Limite: 100 imagens."), std::string::npos);
  EXPECT_LE(open_files(program.pid()), files_before + 8);
  // The upload that never ends has its kept files in the work folder while
  // it lasts; they go as soon as its connection does.
  held.reset();
  for (int i = 0; i < 100 && !leftovers(program.upload_folder()).empty(); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  expect_unharmed("file parts");
}

}  // namespace
}  // namespace velmora::testing
