// The Windows program's own files where Windows users keep theirs: files
// that other programs hold for a moment, paths of 260 characters and more,
// paths pasted from Explorer, a Downloads folder moved elsewhere, the
// system's messages in the user's language, and Explorer opened on the
// output folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "program.h"
#include "tools/test_pdfs.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

std::string a_pdf() {
  TempFolder folder;
  tools::testing::write_test_pdf(folder.path() / "x.pdf", tools::testing::numbered_pdf(1, "P"));
  return read_file(folder.path() / "x.pdf");
}

// A virus scanner or a viewer that holds a result for a moment does not
// keep the sweep from removing it.
TEST(WindowsFiles, TheSweepWaitsForAFileHeldForAMoment) {
  Program program;
  Browser browser;
  write_file(program.upload_folder() / "resultado.pdf", "%PDF-1.7");
  write_file(program.upload_folder() / "paginas.zip", "PK");
  HeldFile held(program.upload_folder() / "resultado.pdf", 800ms);
  ASSERT_TRUE(held.held()) << held.output();
  EXPECT_EQ(browser.get("/logout").status, 302);
  EXPECT_TRUE(program.wait_for("🧹 2 arquivos temporários limpos.\n")) << program.console();
  EXPECT_EQ(program.count("⚠️  Erro ao remover"), 0) << program.console();
  EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});
}

// The system's texts come through FormatMessageW: the C++ library's would
// be in the ANSI code page ("Viola\xE7\xE3o") inside a UTF-8 console line.
TEST(WindowsFiles, AFileHeldLongerIsReportedInTheUsersLanguage) {
  ProgramOptions options;
  options.env = brazilian_portuguese();
  Program program(options);
  Browser browser;
  write_file(program.upload_folder() / "resultado.pdf", "%PDF-1.7");
  HeldFile held(program.upload_folder() / "resultado.pdf", 6s);
  ASSERT_TRUE(held.held()) << held.output();
  EXPECT_EQ(browser.get("/logout").status, 302);
  EXPECT_TRUE(
      program.wait_for("⚠️  Erro ao remover resultado.pdf: Violação de compartilhamento.\n"))
      << program.console();
  EXPECT_EQ(program.count("🧹"), 0);
}

// The settings file is written under a new name and takes the old one's
// place; an editor or OneDrive holding the old one for a moment is waited for.
TEST(WindowsFiles, TheSettingsFileReplacesOneHeldForAMoment) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  TempFolder world;
  auto set_folder = [&](const fs::path& folder) {
    return browser.post_form("/config/salvar", {{"pasta", windows_path(folder)}})
               .body.find("Pasta definida: ") != std::string::npos;
  };
  ASSERT_TRUE(set_folder(world.path() / "primeira"));
  HeldFile held(program.config_path(), 800ms);
  ASSERT_TRUE(held.held()) << held.output();
  ASSERT_TRUE(set_folder(world.path() / "segunda"));
  EXPECT_EQ(program.count("⚠️  Falha ao salvar config persistida"), 0) << program.console();
  EXPECT_EQ(nlohmann::json::parse(read_file(program.config_path()))["output_dir"],
            windows_path(world.path() / "segunda"));
}

// An output folder under OneDrive with a long safe name and the time stamp
// easily passes 260 characters; the C runtime under std::filesystem stops
// at that length even where Windows (or Wine) would not.
TEST(WindowsFiles, AnOutputFolderBeyond260CharactersReceivesTheCopy) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  TempFolder world;
  fs::path folder = world.path() / "OneDrive - Empresa Exemplo" / "Documentos";
  for (int i = 0; i < 5; ++i)
    folder /= "Relatórios trimestrais de acompanhamento " + std::to_string(i);
  ASSERT_GT(windows_path(folder).size(), 260u);
  Answer set = browser.post_form("/config/salvar", {{"pasta", windows_path(folder)}});
  ASSERT_NE(set.body.find("Pasta definida: " + windows_path(folder)), std::string::npos)
      << set.body.substr(0, 800);
  const std::string name(120, 'r');
  Answer a = browser.post_multipart("/proteger",
                                    {Part::file("pdf", name + ".pdf", a_pdf(), "application/pdf"),
                                     Part::text("senha", "segredo")});
  ASSERT_EQ(a.status, 200) << a.body.substr(0, 800) << program.console();
  std::vector<std::string> copies = list_names(folder);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].starts_with("protegido_" + name + "_")) << copies[0];
  EXPECT_GT(windows_path(folder / copies[0]).size(), 400u);
  EXPECT_EQ(read_file(folder / copies[0]), a.body);
}

// Explorer's "Copiar como caminho" puts quotes around the path, and Windows
// users write %VARIÁVEL% in paths.
TEST(WindowsFiles, ATypedFolderIsTakenAsExplorerCopiesIt) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  TempFolder world;
  const fs::path quoted = world.path() / "Área de trabalho" / "Saída";
  Answer a = browser.post_form("/config/salvar", {{"pasta", " \"" + windows_path(quoted) + "\" "}});
  EXPECT_NE(a.body.find("Pasta definida: " + windows_path(quoted) + "<"), std::string::npos)
      << a.body.substr(0, 800);
  EXPECT_TRUE(fs::is_directory(quoted));

  a = browser.post_form("/config/salvar", {{"pasta", "%APPDATA%\\Resultados Velmora"}});
  EXPECT_TRUE(fs::is_directory(program.appdata() / "Resultados Velmora")) << a.body.substr(0, 800);
  EXPECT_EQ(a.body.find("%APPDATA%"), std::string::npos) << a.body.substr(0, 800);
  EXPECT_TRUE(program.wait_for("📂 Pasta de saída definida: C:\\users\\")) << program.console();
}

// "Abrir pasta" after a result opens Explorer on the output folder. Wine's
// Explorer cannot select a file, and opens the folder of the copy the
// program asked it to select; its command line names that folder.
TEST(WindowsFiles, AbrirPastaOpensExplorerOnTheOutputFolder) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  TempFolder world;
  const fs::path folder = world.path() / "Resultados abrir";
  ASSERT_EQ(browser.post_form("/config/salvar", {{"pasta", windows_path(folder)}}).status, 200);
  write_file(folder / "juntado_20260101_120000.pdf", "%PDF-1.7");
  Answer a = browser.post_form("/pasta/abrir", {{"arquivo", "juntado_20260101_120000.pdf"}});
  EXPECT_EQ(nlohmann::json::parse(a.body), nlohmann::json({{"aberta", true}})) << a.body;
  const std::string wanted = "explorer.exe " + windows_path(folder);
  std::string seen;
  std::size_t at = std::string::npos;
  for (int i = 0; i < 100 && at == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    seen = run_command({"ps", "-eo", "pid=,args="}).second;
    at = seen.find(wanted);
  }
  ASSERT_NE(at, std::string::npos) << seen;
  // Its window would stay on the session's display for the tests after.
  const std::size_t line = seen.rfind('\n', at) + 1;
  const pid_t explorer = static_cast<pid_t>(std::stol(seen.substr(line, at - line)));
  ::kill(explorer, SIGTERM);
}

// The system knows where the user has put the Downloads folder; the folders
// of that name in the profile are only the fallback.
TEST(WindowsFiles, AMovedDownloadsFolderIsTheSuggestion) {
  TempFolder world;
  const fs::path moved = world.path() / "D" / "Meus downloads";
  fs::create_directories(moved);
  RegistryValue downloads(
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
      "{374DE290-123F-4565-9164-39C4925E467B}", "REG_EXPAND_SZ", windows_path(moved));
  Program program;
  fs::create_directories(program.home() / "Downloads");
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  EXPECT_EQ(nlohmann::json::parse(browser.get("/appinfo").body)["output_dir"], windows_path(moved));
}

}  // namespace
}  // namespace velmora::testing
