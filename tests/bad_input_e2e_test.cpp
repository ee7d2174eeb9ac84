// Hostile input through HTTP against the real program: damaged and encrypted
// PDFs, damaged images and bombs, malformed multipart bodies, client file
// names that try to leave their folder, and a body just over the limit. Every
// one gets the documented page or status, the work folder keeps nothing but
// results, and the program goes on serving.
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

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override { browser = signed_in(output.path()); }

  // The program still answers, and the work folder holds only results.
  void expect_unharmed(const std::string& context) {
    EXPECT_TRUE(program.running()) << context << "\n" << program.errors();
    EXPECT_EQ(Browser().get("/keepalive").status, 200) << context;
    EXPECT_EQ(leftovers(program.upload_folder()), std::vector<std::string>{}) << context;
  }

  TempFolder output;
  Program program;
  Browser browser;
};

// A result of the protect tool opens only with "segredo" and holds pages.
::testing::AssertionResult is_protected_pdf(const std::string& bytes) {
  const std::vector<std::string> opened = page_texts(bytes, "segredo");
  if (!opened.empty() && opened[0].rfind("(unreadable", 0) == 0) {
    return ::testing::AssertionFailure() << opened[0];
  }
  if (page_texts(bytes, "errada").at(0).rfind("(unreadable", 0) != 0) {
    return ::testing::AssertionFailure() << "opens with a wrong password";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(BadInput, DamagedPdfsGetADocumentedAnswerFromEveryPdfTool) {
  const std::string alfa = good_pdf("Alfa 1");
  const std::string bravo = good_pdf("Bravo 1");
  for (const Sample& sample : damaged_pdfs()) {
    SCOPED_TRACE(sample.name);
    // Whatever the reader makes of the file, a download is a sound PDF and
    // anything else is the tool's catch-all.
    Answer p = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "ruim.pdf", sample.bytes), Part::text("senha", "segredo")});
    if (is_download(p, "protegido_ruim.pdf")) {
      EXPECT_TRUE(is_protected_pdf(p.body));
    } else {
      EXPECT_TRUE(shows(p, kPdfCatchAll)) << p.status << " " << p.body.substr(0, 200);
    }
    Answer s = browser.post_multipart("/separar", {pdf_part("pdf", "ruim.pdf", sample.bytes)});
    if (is_download(s, "paginas_ruim.zip")) {
      TempFolder scratch;
      write_file(scratch.path() / "a.zip", s.body);
      for (const auto& member : tools::testing::read_archive(scratch.path() / "a.zip")) {
        EXPECT_EQ(page_texts(member.content).size(), 1u) << member.name;
      }
    } else {
      EXPECT_TRUE(shows(s, kPdfCatchAll)) << s.status << " " << s.body.substr(0, 200);
    }
    Answer m = browser.post_multipart(
        "/juntar", {pdf_part("pdfs", "ruim.pdf", sample.bytes), pdf_part("pdfs", "alfa.pdf", alfa),
                    pdf_part("pdfs", "bravo.pdf", bravo)});
    ASSERT_TRUE(is_download(m, "pdfs_juntados.pdf")) << m.body.substr(0, 200);
    std::vector<std::string> pages = page_texts(m.body);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(pages.end() - 2, pages.end()),
              (std::vector<std::string>{"Alfa 1", "Bravo 1"}));
    expect_unharmed(sample.name);
  }
}

TEST_F(BadInput, HugePageCountIsProtectedWholeAndRefusedBySplit) {
  const std::string many = pages_sharing_one_content(10000, "Muitas").file();
  Answer p = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "muitas.pdf", many), Part::text("senha", "segredo")});
  ASSERT_TRUE(is_download(p, "protegido_muitas.pdf")) << p.body.substr(0, 200);
  EXPECT_EQ(page_texts(p.body, "segredo").size(), 10000u);
  Answer s = browser.post_multipart("/separar", {pdf_part("pdf", "muitas.pdf", many)});
  EXPECT_TRUE(shows(s, "PDF com muitas páginas. Limite: 500 páginas."));
  expect_unharmed("10000 pages");
}

TEST_F(BadInput, ContentBombsAndSharedImagesAreSplitWithinAFewTimesTheUpload) {
  struct Case {
    const char* name;
    std::string bytes;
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

TEST_F(BadInput, EncryptedPdfsAreRefusedOrLeftOutHoweverTheyAreEncrypted) {
  const std::string alfa = good_pdf("Alfa 1");
  const std::string bravo = good_pdf("Bravo 1");
  int merges = 0;
  for (const Sample& sample : encrypted_pdfs()) {
    SCOPED_TRACE(sample.name);
    Answer p = browser.post_multipart(
        "/proteger", {pdf_part("pdf", "cofre.pdf", sample.bytes), Part::text("senha", "segredo")});
    EXPECT_TRUE(shows(p, "PDF já está protegido por senha."));
    Answer s = browser.post_multipart("/separar", {pdf_part("pdf", "cofre.pdf", sample.bytes)});
    EXPECT_TRUE(shows(s, "PDF está protegido por senha. Desproteja primeiro."));
    Answer m = browser.post_multipart(
        "/juntar", {pdf_part("pdfs", "cofre.pdf", sample.bytes), pdf_part("pdfs", "alfa.pdf", alfa),
                    pdf_part("pdfs", "bravo.pdf", bravo)});
    ASSERT_TRUE(is_download(m, "pdfs_juntados.pdf"));
    EXPECT_EQ(page_texts(m.body), (std::vector<std::string>{"Alfa 1", "Bravo 1"}));
    EXPECT_TRUE(program.wait_for("⚠️  PDF protegido ignorado: cofre.pdf\n", 5s, ++merges));
    expect_unharmed(sample.name);
  }
  EXPECT_EQ(program.count("❌"), 0) << program.console();
}

TEST_F(BadInput, DamagedImagesAndBombsArePassedOverOneByOne) {
  std::vector<Part> parts;
  for (const Sample& sample : damaged_images()) {
    parts.push_back(Part::file("imagens", sample.name, sample.bytes, "image/png"));
  }
  Answer alone = browser.post_multipart("/imagens", parts);
  EXPECT_TRUE(shows(alone, "Nenhuma imagem válida encontrada.")) << alone.body.substr(0, 200);
  // The console is written by a thread of its own, a moment after the page.
  for (const Sample& sample : damaged_images()) {
    const std::string line = "⚠️  Erro ao processar imagem " + sample.name + ": ";
    EXPECT_TRUE(program.wait_for(line)) << sample.name << "\n" << program.console();
    EXPECT_EQ(program.count(line), 1) << sample.name << "\n" << program.console();
  }

  parts.push_back(Part::file(
      "imagens", "boa.png",
      tools::testing::encoded(tools::testing::flat_image(40, 30, {9, 9, 9}), ".png"), "image/png"));
  Answer with_good = browser.post_multipart("/imagens", parts);
  ASSERT_TRUE(is_download(with_good, "imagens_convertidas.pdf"));
  EXPECT_EQ(page_texts(with_good.body).size(), 1u);
  EXPECT_TRUE(program.wait_for("✅ 1 imagens convertidas para PDF\n"));
  expect_unharmed("images");
}

TEST_F(BadInput, GiantProgressiveJpegsAreDecodedWithinTheMemoryBudget) {
  // 14000 x 14000 pixels in 3 MB: libjpeg holds every coefficient of such a
  // file, 1.1 GiB, before its first row, so that no two fit the 1.5 GiB that
  // images may hold together.
  const std::string progressive = tools::testing::encoded(
      tools::testing::flat_image(14000, 14000, {120, 30, 200}), ".jpg[interlace,Q=90]");
  std::vector<Part> parts;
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
  for (int b = 0; b < 3; ++b) browsers.push_back(signed_in(output.path()));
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

TEST_F(BadInput, MalformedMultipartBodiesNeverReachAServerError) {
  const std::string type = "multipart/form-data; boundary=limite";
  const std::string part_head =
      "--limite\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"a.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n";
  const std::string pdf = good_pdf();
  const std::string senha =
      "--limite\r\nContent-Disposition: form-data; name=\"senha\"\r\n\r\nsegredo\r\n";
  std::string many_fields;
  for (int i = 0; i < 20000; ++i) {
    many_fields += "--limite\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) +
                   "\"\r\n\r\nx\r\n";
  }
  std::string many_headers =
      "--limite\r\nContent-Disposition: form-data; name=\"pdf\"; "
      "filename=\"a.pdf\"\r\n";
  for (int i = 0; i < 5000; ++i) many_headers += "X-Cabecalho-" + std::to_string(i) + ": x\r\n";
  // Bodies that the standard allows may go through whole; a body that is
  // cut short or broken never gives a download made of part of it.
  struct Case {
    const char* name;
    std::string content_type;
    std::string body;
    std::string extra_headers;
    bool well_formed = false;
  } cases[] = {
      {"no boundary", "multipart/form-data", senha + part_head + pdf + "\r\n--limite--\r\n", ""},
      {"another boundary in the body", type,
       replaced(senha, "--limite", "--outro") + "--outro--\r\n", ""},
      {"unterminated part", type, senha + part_head + pdf, ""},
      {"part headers that never end", type,
       "--limite\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"a.pdf\"\r\n" + pdf,
       ""},
      {"part header of 1 MiB", type,
       "--limite\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"" +
           std::string(1 << 20, 'a') + ".pdf\"\r\n\r\n" + pdf + "\r\n--limite--\r\n",
       ""},
      {"5000 part headers", type, many_headers + "\r\n" + pdf + "\r\n--limite--\r\n", "", true},
      {"20000 fields", type, many_fields + "--limite--\r\n", ""},
      {"preamble of 1 MiB", type,
       std::string(1 << 20, 'p') + "\r\n" + senha + part_head + pdf + "\r\n--limite--\r\n", "",
       true},
      {"line feeds only", type,
       std::regex_replace(senha + part_head, std::regex("\r\n"), "\n") + pdf + "\n--limite--\n",
       ""},
      {"part without a disposition", type,
       "--limite\r\nContent-Type: application/pdf\r\n\r\n" + pdf + "\r\n--limite--\r\n", ""},
      {"unbalanced quote in the file name", type,
       replaced(senha + part_head, "filename=\"a.pdf\"", "filename=\"a.pdf") + pdf +
           "\r\n--limite--\r\n",
       ""},
      {"empty body", type, "", ""},
      {"request header of 64 KiB", type, senha + "--limite--\r\n",
       "X-Enorme: " + std::string(65536, 'h') + "\r\n"},
  };
  for (const Case& c : cases) {
    for (const char* route : {"/proteger", "/separar", "/juntar", "/imagens"}) {
      const std::string answer =
          raw_exchange(post_request(browser, route, c.content_type, c.body, c.extra_headers));
      const int status = status_of(answer);
      // The tool page (a refusal or the catch-all), or the server's own
      // answer to a request it cannot read; never a download or an error.
      EXPECT_TRUE(status == 200 || status == 400 || status == 413 || status == 431)
          << c.name << " " << route << ": " << answer.substr(0, 300);
      if (!c.well_formed) {
        EXPECT_EQ(answer.find("Content-Disposition: attachment"), std::string::npos)
            << c.name << " " << route;
      }
    }
    expect_unharmed(c.name);
  }
  EXPECT_EQ(program.count("❌ Erro interno"), 0) << program.console();
}

TEST_F(BadInput, ClientFileNamesBecomeOneHarmlessComponentForTheRightUser) {
  const fs::path escape =
      fs::temp_directory_path() / ("velmora-fuga-" + std::to_string(program.pid()) + ".pdf");
  const std::string relative_escape = "../../../../../../../.." + escape.string();
  const std::string names[] = {
      "..",
      relative_escape,
      escape.string(),
      "C:\\Windows\\System32\\drivers\\etc\\hosts.pdf",
      "..\\..\\..\\fuga.pdf",
      std::string("nul\0byte.pdf", 12),
      "controle\x01\x02\x1b\x7f.pdf",
      "tab\tseparado.pdf",
      std::string(1000, 'l') + ".pdf",
      ".....",
      ".pdf",
      "...pdf",
      "relatório anual ção.pdf",
      "日本語のファイル.pdf",
      "Ωμέγα.PDF",
      "CON.pdf",
      "%2e%2e%2ffuga.pdf",
  };
  // One component of letters of any script, nothing a file system or Windows
  // would read otherwise; its ASCII form for older readers.
  const std::string safe = "[^./\\\\:*?\"<>|\\x01-\\x1f\\x7f ][^/\\\\:*?\"<>|\\x01-\\x1f\\x7f ]*";
  const std::regex safe_download("protegido_" + safe + "\\.(pdf|PDF)");
  const std::regex ascii_download("protegido_[A-Za-z0-9._()-]*\\.(pdf|PDF)");
  const std::regex safe_copy("protegido_" + safe + "_\\d{8}_\\d{6}(_\\d+)?\\.(pdf|PDF)");

  // Another browser works at the same time with a document of its own; it
  // must only ever get that document back.
  Browser other = signed_in(output.path());
  std::atomic<bool> done{false};
  std::atomic<int> other_downloads{0};
  std::vector<std::string> other_failures;
  std::thread worker([&] {
    const std::string own = good_pdf("Bravo 1");
    while (!done) {
      Answer a = other.post_multipart(
          "/proteger", {pdf_part("pdf", "bravo.pdf", own), Part::text("senha", "outrasenha")});
      if (!is_download(a, "protegido_bravo.pdf") ||
          page_texts(a.body, "outrasenha") != std::vector<std::string>{"Bravo 1"}) {
        other_failures.push_back(a.header("content-disposition") + " " + a.body.substr(0, 100));
      }
      ++other_downloads;
    }
  });

  const std::string own = good_pdf("Alfa 1");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Answer a = browser.post_multipart("/proteger",
                                      {pdf_part("pdf", name, own), Part::text("senha", "segredo")});
    if (is_download(a)) {
      EXPECT_TRUE(std::regex_match(a.download_name(), safe_download)) << a.download_name();
      EXPECT_TRUE(std::regex_match(a.ascii_download_name(), ascii_download))
          << a.ascii_download_name();
      EXPECT_LE(a.download_name().size(), 255u);
      EXPECT_EQ(page_texts(a.body, "segredo"), std::vector<std::string>{"Alfa 1"});
    } else {
      EXPECT_TRUE(shows(a, "Apenas arquivos PDF são aceitos.")) << a.body.substr(0, 300);
    }
    // The image tool and the merge tool name their uploads in console lines
    // and in the merge order; neither may break on the name.
    Answer i = browser.post_multipart("/imagens", {Part::file("imagens", name, "x", "image/png")});
    EXPECT_TRUE(shows(i, "Nenhuma imagem válida encontrada.")) << i.body.substr(0, 300);
    Answer m = browser.post_multipart(
        "/juntar", {pdf_part("pdfs", name, own), pdf_part("pdfs", "b.pdf", good_pdf("B 1")),
                    Part::text("ordem[]", "b.pdf"), Part::text("ordem[]", name)});
    if (is_download(m)) {
      EXPECT_EQ(page_texts(m.body), (std::vector<std::string>{"B 1", "Alfa 1"}));
    } else {
      EXPECT_TRUE(shows(m, "É necessário pelo menos 2 PDFs válidos.")) << m.body.substr(0, 300);
    }
    EXPECT_TRUE(program.running());
  }
  done = true;
  worker.join();
  expect_unharmed("file names");
  EXPECT_GT(other_downloads, 0);
  EXPECT_EQ(other_failures, std::vector<std::string>{});

  EXPECT_FALSE(fs::exists(escape));
  EXPECT_EQ(list_names(program.tmpdir()), std::vector<std::string>{"quillet_temp"});
  for (const std::string& copy : list_names(output.path())) {
    if (copy.rfind("protegido_bravo_", 0) == 0 || copy.rfind("pdfs_juntados_", 0) == 0) continue;
    EXPECT_TRUE(std::regex_match(copy, safe_copy)) << copy;
  }
}

TEST_F(BadInput, BodyAtTheLimitIsReadAndOneByteMoreIsNot) {
  // A multipart body of exactly 209715200 bytes reaches the tool, which
  // refuses the file by its own size limit; one byte more, sent whole, gets
  // the too-large answer.
  const std::string head =
      "--limite\r\nContent-Disposition: form-data; name=\"senha\"\r\n\r\nsegredo\r\n"
      "--limite\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"grande.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n";
  const std::string tail = "\r\n--limite--\r\n";
  const std::size_t limit = 209715200;
  const std::string type = "multipart/form-data; boundary=limite";
  std::string body = head + std::string(limit - head.size() - tail.size(), 'x') + tail;
  std::string answer = raw_exchange(post_request(browser, "/proteger", type, body), 120s);
  EXPECT_EQ(status_of(answer), 200) << answer.substr(0, 300);
  EXPECT_NE(answer.find("Arquivo muito grande. Limite: 50MB."), std::string::npos);
  body.insert(head.size(), "x");
  answer = raw_exchange(post_request(browser, "/proteger", type, body), 120s);
  EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 300);
  EXPECT_NE(answer.find("\r\n\r\nArquivo muito grande. Reduza o tamanho e tente novamente."),
            std::string::npos);

  // Without a declared length (chunks), the upload itself one byte over the
  // limit: the read that meets the limit fails, and the answer is the
  // too-large answer or the tool's catch-all.
  body = head + std::string(limit + 1, 'x') + tail;
  std::string chunked =
      "POST /proteger HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nCookie: velmora_session=" +
      browser.cookie + "\r\nContent-Type: " + type +
      "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::size_t chunk = 1 << 20;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::size_t size = std::min(chunk, body.size() - at);
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", size);
    chunked += length + body.substr(at, size) + "\r\n";
  }
  chunked += "0\r\n\r\n";
  body.clear();
  answer = raw_exchange(chunked, 120s);
  const int status = status_of(answer);
  EXPECT_TRUE(status == 413 || (status == 200 && answer.find(kPdfCatchAll) != std::string::npos))
      << answer.substr(0, 300);
  expect_unharmed("over the limit");
  EXPECT_EQ(list_names(program.tmpdir()), std::vector<std::string>{"quillet_temp"});
}

TEST_F(BadInput, TransferCodingsOtherThanChunkedAreRefusedAndSmuggleNothing) {
  // A second request in the body, which a server that took the body for
  // none would read next: the user's own sign-out.
  const std::string hidden =
      "GET /logout HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nCookie: velmora_session=" + browser.cookie +
      "\r\n\r\n";
  struct Case {
    const char* name;
    std::string fields;
  } cases[] = {
      {"chunked, then gzip", "Transfer-Encoding: chunked, gzip\r\n"},
      {"gzip alone", "Transfer-Encoding: gzip\r\n"},
      {"gzip, then chunked", "Transfer-Encoding: gzip, chunked\r\n"},
      {"chunked twice in one field", "Transfer-Encoding: chunked, chunked\r\n"},
      {"identity", "Transfer-Encoding: identity\r\n"},
      {"a coding and a length",
       "Transfer-Encoding: gzip\r\nContent-Length: " + std::to_string(hidden.size()) + "\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection client;
    ASSERT_TRUE(
        client.send_text("POST /login HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\n" +
                         c.fields + "\r\n" + hidden));
    client.half_close();
    const std::string& answer = client.read_all(10s);
    EXPECT_EQ(status_of(answer), 400) << c.name << ": " << answer.substr(0, 200);
    // One answer, and the connection ends with it.
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": " << answer;
    EXPECT_TRUE(client.closed()) << c.name;
  }
  EXPECT_EQ(program.count("👋 Logout realizado"), 0);
  EXPECT_EQ(browser.get("/").status, 200);
  EXPECT_GE(program.count("⚠️  Conexão recusada: codificação de transferência"), 1);
  expect_unharmed("transfer codings");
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
    senders.emplace_back([&huge, &answer] { answer = raw_exchange(huge, 120s); });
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
        raw_exchange(post_request(browser, c.path, type, c.body + "--limite--\r\n"));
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
  auto held = std::make_unique<RawConnection>();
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
  const std::string answer = raw_exchange(post_request(
      browser, "/imagens", "multipart/form-data; boundary=limite", images + "--limite--\r\n"));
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
