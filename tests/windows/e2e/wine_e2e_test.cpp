// velmora.exe of the Windows package under Wine, driven by the Linux harness
// like the Linux program: its start and the ways it ends, the sign-in over
// Schannel, each tool with its result checked by the Linux qpdf and poppler
// tools, the settings file under %APPDATA%, and names that are not ASCII in
// the program's folder, the output folder, the uploads and the password.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "modules/images/test_images.h"
#include "program.h"
#include "start_checks.h"
#include "tools/test_pdfs.h"
#include "windows_paths.h"

// test_images.h starts libvips through the program's own set-up, which this
// binary does not link: here libvips only makes the fixtures.
velmora::Status velmora::tools::ensure_vips_started() {
  static const bool started = VIPS_INIT("velmora-wine-e2e") == 0;
  if (!started) return Error(ErrorKind::kSystem, "libvips did not start");
  return {};
}

namespace velmora::testing {
namespace {

using tools::testing::encoded;
using tools::testing::flat_image;
using tools::testing::numbered_pdf;
using Texts = std::vector<std::string>;

bool matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

std::string pdf_of(std::size_t pages, const std::string& prefix = "Pagina") {
  TempFolder folder;
  tools::testing::write_test_pdf(folder.path() / "x.pdf", numbered_pdf(pages, prefix));
  return read_file(folder.path() / "x.pdf");
}

Part pdf_part(const std::string& field, const std::string& name, const std::string& bytes) {
  return Part::file(field, name, bytes, "application/pdf");
}

// The text of each page as poppler reads it; nothing when it cannot open the file.
Texts poppler_pages(const fs::path& file, const std::string& password = "") {
  std::vector<std::string> argv{"pdftotext"};
  if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
  argv.insert(argv.end(), {file.string(), "-"});
  auto [status, text] = run_command(argv);
  Texts pages;
  std::istringstream in(text);
  for (std::string page; status == 0 && std::getline(in, page, '\f');) {
    page.erase(page.find_last_not_of(" \n") + 1);
    pages.push_back(page);
  }
  return pages;
}

// "W x H" of every page in points, by pdfinfo.
Texts page_sizes(const fs::path& file) {
  auto [status, out] = run_command({"pdfinfo", "-f", "1", "-l", "1000", file.string()});
  Texts sizes;
  const std::regex line(R"(Page +\d+ size: +(\S+ x \S+) pts)");
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
    sizes.push_back((*it)[1]);
  }
  return sizes;
}

// --- start and end -------------------------------------------------------

TEST(WindowsRun, StartsInTheBrowserFromItsOwnFolder) {
  ProgramOptions options;
  options.wait_ready = false;
  Program program(options);
  ASSERT_TRUE(program.wait_for("⏳ Aplicação rodando... Pressione Ctrl+C para encerrar\n", 30s))
      << program.console() << program.errors();
  const std::string out = program.console();
  const std::string line(60, '=');
  // No browser for the window is registered in the test prefix: the
  // warning comes first, then the banner.
  EXPECT_EQ(out.find("⚠️  webview não disponível. Usando navegador padrão.\n" + line +
                     "\n🚀 QUILLET CREATOR - INICIANDO APLICAÇÃO\n" + line + "\n"),
            0u)
      << out;
  // A packaged run: resources from the exe's own folder, settings in the
  // user's %APPDATA%; the folder's name reaches the console intact.
  EXPECT_NE(
      out.find("📁 Diretório base (recursos): " + windows_path(VELMORA_WINDOWS_PACKAGE) + "\n"),
      std::string::npos)
      << out;
  EXPECT_TRUE(std::regex_search(
      out, std::regex(R"(🗂️  Diretório de runtime \(gravação\): C:\\users\\[^\\\n]+)"
                      R"(\\AppData\\Roaming\\QuilletCreator\n)")))
      << out;
  EXPECT_TRUE(fs::is_directory(program.runtime_dir()));
  EXPECT_TRUE(fs::is_directory(program.upload_folder()));
  for (const char* expected : {"🎨 Ícone carregado: icon.ico\n", "✅ Arquivos temporários limpos\n",
                               "📱 Aplicação disponível em: http://127.0.0.1:5000\n",
                               "🌐 Webview não disponível - abrindo em navegador padrão...\n"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  // ShellExecuteW reaches Wine's launcher, which hands the address (with the
  // slash it adds) to the recorder the harness put in place of xdg-open.
  for (int i = 0; i < 100 && program.browser_log().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(program.browser_log(), "http://127.0.0.1:5000/\n");

  // Ctrl+C reaches the GUI program only through the console of the terminal
  // it was started from; Wine gives a program whose output is piped none
  // (the console handler has its unit test). The page's request ends it.
  EXPECT_EQ(Browser().get("/encerrar").status, 200);
  auto status = program.wait_exit(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_NE(program.console().find("✅ Aplicação encerrada\n"), std::string::npos);
}

TEST(WindowsRun, EncerrarEndsWithStatusZero) {
  Program program;
  Browser browser;
  EXPECT_EQ(browser.get("/encerrar").status, 200);
  auto status = program.wait_exit(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_NE(program.console().find("✅ Aplicação encerrada\n"), std::string::npos);
}

TEST(WindowsRun, FileInPlaceOfTheWorkFolderEndsWithAFailureStatusBeforeTheBanner) {
  expect_file_in_place_of_the_work_folder_stops_the_start(20s);  // the user's %TEMP%
}

// --- sign-in -------------------------------------------------------------

// Schannel checks the directory's certificate against the CA that
// SSL_CERT_FILE names: the directory's own passes, another one's does not.
// Lower-casing the address takes ICU's case data on Windows as well.
TEST(WindowsSignIn, TrustsOnlyTheNamedAuthority) {
  const std::string document = R"({"u1": {"email": "josé@exemplo.com.br", "senha": "s3nha"}})";
  {
    Program program;
    program.directory().set_document(document);
    Browser browser;
    Answer a =
        browser.post_form("/login", {{"email", "  JOSÉ@Exemplo.COM.BR "}, {"senha", "s3nha"}});
    EXPECT_EQ(a.status, 302) << a.body.substr(0, 3000) << program.console();
    EXPECT_EQ(a.header("location"), "/");
    EXPECT_EQ(browser.get("/").status, 200);
  }
  FakeDirectory other;
  ProgramOptions options;
  options.env["SSL_CERT_FILE"] = other.ca_file().string();
  Program program(options);
  program.directory().set_document(document);
  Browser browser;
  EXPECT_FALSE(browser.sign_in("josé@exemplo.com.br", "s3nha"));
  EXPECT_TRUE(program.wait_for("❌ Erro de conexão com Firebase")) << program.console();
  EXPECT_EQ(browser.get("/").header("location"), "/login");
}

// --- the tools -----------------------------------------------------------

class WindowsTools : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(browser.sign_in()) << program.console();
    Answer a = browser.post_form("/config/salvar", {{"pasta", windows_path(output)}});
    ASSERT_NE(a.body.find("Pasta definida: " + windows_path(output)), std::string::npos)
        << a.body.substr(0, 500);
  }

  // The download `a`, saved for the Linux tools; fails unless it is one named `name`.
  fs::path download(const Answer& a, const std::string& name) {
    EXPECT_EQ(a.status, 200) << a.body.substr(0, 500);
    EXPECT_NE(a.header("content-disposition").find("attachment"), std::string::npos);
    EXPECT_EQ(a.download_name(), name) << a.header("content-disposition");
    fs::path file = scratch.path() / name;
    write_file(file, a.body);
    return file;
  }

  // The time-stamped copy of `a` in the output folder: one file of the
  // pattern, the same bytes, and its console line naming it the Windows way.
  void expect_copy(const Answer& a, const std::string& pattern) {
    std::vector<std::string> copies = list_names(output);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(matches(copies[0], pattern)) << copies[0];
    EXPECT_EQ(read_file(output / copies[0]), a.body);
    EXPECT_TRUE(program.wait_for("💾 Arquivo salvo em: " + windows_path(output / copies[0]) + "\n"))
        << program.console();
  }

  Program program;
  Browser browser;
  TempFolder world;
  const fs::path output = world.path() / "Saída çã";
  TempFolder scratch;
};

TEST_F(WindowsTools, ProtectEncryptsWithANonAsciiPassword) {
  const std::string senha = "çãoé日本";
  Answer a = browser.post_multipart(
      "/proteger", {pdf_part("pdf", "relatório final.pdf", pdf_of(2)), Part::text("senha", senha)});
  fs::path result = download(a, "protegido_relatório_final.pdf");
  EXPECT_EQ(run_command({"qpdf", "--requires-password", result.string()}).first, 0);
  EXPECT_NE(run_command({"qpdf", "--password=errada", "--check", result.string()}).first, 0);
  EXPECT_EQ(run_command({"qpdf", "--password=" + senha, "--check", result.string()}).first, 0);
  EXPECT_EQ(poppler_pages(result), Texts{});
  EXPECT_EQ(poppler_pages(result, senha), (Texts{"Pagina 1", "Pagina 2"}));
  expect_copy(a, R"(protegido_relatório_final_\d{8}_\d{6}\.pdf)");
}

TEST_F(WindowsTools, SplitGivesOnePagePdfsInAZip) {
  Answer a = browser.post_multipart("/separar", {pdf_part("pdf", "relatório.pdf", pdf_of(3))});
  fs::path archive = download(a, "paginas_relatório.zip");
  EXPECT_EQ(run_command({"unzip", "-tq", archive.string()}).first, 0);
  std::vector<tools::testing::ArchiveMember> members = tools::testing::read_archive(archive);
  ASSERT_EQ(members.size(), 3u);
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].name, "pagina_00" + std::to_string(i + 1) + ".pdf");
    fs::path page = scratch.path() / members[i].name;
    write_file(page, members[i].content);
    EXPECT_EQ(run_command({"qpdf", "--check", page.string()}).first, 0);
    EXPECT_EQ(poppler_pages(page), Texts{"Pagina " + std::to_string(i + 1)});
  }
  expect_copy(a, R"(paginas_relatório_\d{8}_\d{6}\.zip)");
}

TEST_F(WindowsTools, MergeFollowsTheOrderOfNonAsciiNames) {
  Answer a = browser.post_multipart(
      "/juntar", {pdf_part("pdfs", "ação.pdf", pdf_of(2, "Alfa")),
                  pdf_part("pdfs", "b.pdf", pdf_of(1, "Bravo")), Part::text("ordem[]", "b.pdf"),
                  Part::text("ordem[]", "ação.pdf")});
  fs::path merged = download(a, "pdfs_juntados.pdf");
  EXPECT_EQ(run_command({"qpdf", "--check", merged.string()}).first, 0);
  EXPECT_EQ(poppler_pages(merged), (Texts{"Bravo 1", "Alfa 1", "Alfa 2"}));
  expect_copy(a, R"(pdfs_juntados_\d{8}_\d{6}\.pdf)");
}

TEST_F(WindowsTools, ImagesBecomeOnePageEachInUploadOrder) {
  auto image = [](const std::string& name, const std::string& content) {
    return Part::file("imagens", name, content, "image/png");
  };
  Answer a = browser.post_multipart(
      "/imagens", {image("ção.png", encoded(flat_image(40, 30, {255, 0, 0}), ".png")),
                   image("a.JPG", encoded(flat_image(50, 20, {0, 255, 0}), ".jpg[Q=100]")),
                   image("e.tiff", encoded(flat_image(30, 60, {255, 255, 0}), ".tif")),
                   image("d.webp", encoded(flat_image(20, 20, {255, 0, 255}), ".webp[lossless]")),
                   image("b.bmp", tools::testing::bmp_file(30, 40, 0, 0, 255))});
  fs::path pdf = download(a, "imagens_convertidas.pdf");
  EXPECT_EQ(page_sizes(pdf), (Texts{"40 x 30", "50 x 20", "30 x 60", "20 x 20", "30 x 40"}));
  EXPECT_EQ(run_command({"qpdf", "--check", pdf.string()}).first, 0);
  EXPECT_TRUE(program.wait_for("✅ 5 imagens convertidas para PDF\n")) << program.console();
  expect_copy(a, R"(imagens_convertidas_\d{8}_\d{6}\.pdf)");
}

// --- settings ------------------------------------------------------------

TEST(WindowsSettings, OutputFolderIsKeptInAppDataAcrossRuns) {
  TempFolder world;  // the profile and %APPDATA% of both runs
  const fs::path chosen = world.path() / "Documentos" / "Saída çã";
  ProgramOptions options;
  options.env["HOME"] = (world.path() / "perfil").string();
  options.env["APPDATA"] = (world.path() / "appdata").string();
  fs::path config = world.path() / "appdata" / "QuilletCreator" / "output_config.json";
  {
    Program program(options);
    Browser browser;
    ASSERT_TRUE(browser.sign_in()) << program.console();
    Answer a = browser.post_form("/config/salvar", {{"pasta", "  " + windows_path(chosen) + " "}});
    EXPECT_NE(a.body.find("Pasta definida: " + windows_path(chosen)), std::string::npos)
        << a.body.substr(0, 500);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_TRUE(program.wait_for("📂 Pasta de saída definida: " + windows_path(chosen) + "\n"));
  }
  // UTF-8, the characters as they are, the backslashes escaped.
  const std::string text = read_file(config);
  EXPECT_NE(text.find("Saída çã"), std::string::npos) << text;
  EXPECT_EQ(nlohmann::json::parse(text)["output_dir"], windows_path(chosen));

  Program program(options);
  Browser browser;
  ASSERT_TRUE(browser.sign_in()) << program.console();
  EXPECT_EQ(nlohmann::json::parse(browser.get("/appinfo").body)["output_dir"],
            windows_path(chosen));
}

}  // namespace
}  // namespace velmora::testing
