// Hostile input through HTTP against the program's application in process:
// damaged and encrypted PDFs, damaged images and bombs, malformed multipart
// bodies, client file names that try to leave their folder, and a body just
// over the limit. Every one gets the documented page or status, the work
// folder keeps nothing but results, and the program goes on serving.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <thread>

#include "in_process_app.h"
#include "reliability/damaged_inputs.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;

using BadInput = SignedInTest<InProcessApp>;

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
      const std::string answer = raw_exchange(
          program, post_request(browser, route, c.content_type, c.body, c.extra_headers));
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
  Browser other = signed_in(program, output.path());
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
  std::string answer = raw_exchange(program, post_request(browser, "/proteger", type, body), 120s);
  EXPECT_EQ(status_of(answer), 200) << answer.substr(0, 300);
  EXPECT_NE(answer.find("Arquivo muito grande. Limite: 50MB."), std::string::npos);
  body.insert(head.size(), "x");
  answer = raw_exchange(program, post_request(browser, "/proteger", type, body), 120s);
  EXPECT_EQ(status_of(answer), 413) << answer.substr(0, 300);
  EXPECT_NE(answer.find("\r\n\r\nArquivo muito grande. Reduza o tamanho e tente novamente."),
            std::string::npos);

  // Without a declared length (chunks), the upload itself one byte over the
  // limit: the read that meets the limit fails, and the answer is the
  // too-large answer or the tool's catch-all.
  body = head + std::string(limit + 1, 'x') + tail;
  std::string chunked = "POST /proteger HTTP/1.1\r\nHost: " + program.host() +
                        "\r\nCookie: velmora_session=" + browser.cookie +
                        "\r\nContent-Type: " + type +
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
  answer = raw_exchange(program, chunked, 120s);
  const int status = status_of(answer);
  EXPECT_TRUE(status == 413 || (status == 200 && answer.find(kPdfCatchAll) != std::string::npos))
      << answer.substr(0, 300);
  expect_unharmed("over the limit");
  EXPECT_EQ(list_names(program.tmpdir()), std::vector<std::string>{"quillet_temp"});
}

TEST_F(BadInput, TransferCodingsOtherThanChunkedAreRefusedAndSmuggleNothing) {
  // A second request in the body, which a server that took the body for
  // none would read next: the user's own sign-out.
  const std::string hidden = "GET /logout HTTP/1.1\r\nHost: " + program.host() +
                             "\r\nCookie: velmora_session=" + browser.cookie + "\r\n\r\n";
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
    RawConnection client(program);
    ASSERT_TRUE(client.send_text("POST /login HTTP/1.1\r\nHost: " + program.host() +
                                 "\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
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
  EXPECT_TRUE(program.wait_for("⚠️  Conexão recusada: codificação de transferência"));
  expect_unharmed("transfer codings");
}

}  // namespace
}  // namespace velmora::testing
