// velmora-setup-x64.exe in a fresh Wine prefix, as a user without
// administrator rights installs it: silently, the program started from where
// it was installed, an update over a running program, the uninstall, and the
// signatures of a signed build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "program.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

constexpr char kUninstallKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";

const fs::path kSetup = fs::path(VELMORA_WINDOWS_BUILD) / "velmora-setup-x64.exe";

fs::path installed_in(const FreshPrefix& wine) {
  return wine.profile() / "AppData" / "Local" / "Programs" / "Velmora";
}

// The installed program, started from its folder.
ProgramOptions installed_program(const FreshPrefix& wine) {
  ProgramOptions options;
  options.program = wine.launcher_for(installed_in(wine) / "velmora.exe");
  options.with_directory = false;
  return options;
}

bool same_file(const fs::path& a, const fs::path& b) { return read_file(a) == read_file(b); }

bool gone_within(const fs::path& path, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  return !fs::exists(path);
}

TEST(WindowsInstaller, InstallsForTheUserAndUninstallsLeavingOnlyTheSettings) {
  FreshPrefix wine;
  auto [status, out] = wine.run({kSetup.string(), "/S", "/DESKTOP"});
  ASSERT_EQ(status, 0) << out;

  // The program and its resources, in the user's own programs folder.
  const fs::path installed = wine.profile() / "AppData" / "Local" / "Programs" / "Velmora";
  for (const char* file : {"velmora.exe", "icon.ico", "icon.png", "desinstalar.exe",
                           "templates/login.html", "static"}) {
    EXPECT_TRUE(fs::exists(installed / file)) << file;
  }
  // Compared whole, not by gtest's diff of two 45 MB texts.
  EXPECT_TRUE(read_file(installed / "velmora.exe") ==
              read_file(fs::path(VELMORA_WINDOWS_PACKAGE) / "velmora.exe"))
      << "the installed velmora.exe is not the package's";
  // The shortcuts start the program from its folder with its icon. (Wine's
  // link object keeps no properties, so the taskbar identity written into
  // them cannot be read back here.)
  const fs::path start_menu = wine.profile() / "AppData" / "Roaming" / "Microsoft" / "Windows" /
                              "Start Menu" / "Programs" / "Velmora.lnk";
  const fs::path desktop = wine.profile() / "Desktop" / "Velmora.lnk";
  std::string target;
  for (char c : wine.windows_profile() + "\\AppData\\Local\\Programs\\Velmora\\velmora.exe") {
    target += {c, '\0'};
  }
  for (const fs::path& link : {start_menu, desktop}) {
    ASSERT_TRUE(fs::exists(link)) << link;
    EXPECT_NE(read_file(link).find(target), std::string::npos) << link;
  }
  // "Apps and features".
  auto [found, entry] = wine.run({"reg", "query", kUninstallKey});
  ASSERT_EQ(found, 0) << entry;
  for (const std::string& value : {std::string("DisplayName    REG_SZ    Velmora"),
                                   std::string("Publisher    REG_SZ    Brandvik"),
                                   "UninstallString    REG_SZ    \"" + wine.windows_profile() +
                                       "\\AppData\\Local\\Programs\\Velmora\\desinstalar.exe\""}) {
    EXPECT_NE(entry.find(value), std::string::npos) << value << "\n" << entry;
  }

  // The installed program is a packaged run from its folder, and answers.
  {
    ProgramOptions options;
    options.program = wine.launcher_for(installed / "velmora.exe");
    options.with_directory = false;
    Program program(options);
    EXPECT_NE(program.console().find("📁 Diretório base (recursos): " + wine.windows_profile() +
                                     "\\AppData\\Local\\Programs\\Velmora\n"),
              std::string::npos)
        << program.console();
    Browser browser;
    EXPECT_EQ(browser.get("/login").status, 200);
    EXPECT_EQ(browser.get("/encerrar").status, 200);
    EXPECT_EQ(program.wait_exit(20s).value_or(-1), 0) << program.console();
  }
  const fs::path settings = wine.profile() / "AppData" / "Roaming" / "QuilletCreator";
  ASSERT_TRUE(fs::is_directory(settings));
  write_file(settings / "output_config.json", "{\n  \"output_dir\": \"C:\\\\Saída\"\n}");

  // The uninstaller runs from a copy of itself in %TEMP%, which removes the
  // original folder once done.
  std::tie(status, out) = wine.run(
      {wine.windows_profile() + "\\AppData\\Local\\Programs\\Velmora\\desinstalar.exe", "/S"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(gone_within(installed, 60s));
  EXPECT_FALSE(fs::exists(start_menu));
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_NE(wine.run({"reg", "query", kUninstallKey}).first, 0);
  // A silent uninstall keeps the user's settings.
  EXPECT_TRUE(fs::exists(settings / "output_config.json"));
}

// An update while the program runs closes it through its /encerrar and
// puts the new files in place; one that cannot close it (something holds
// the program's instance and never ends) fails and changes nothing.
TEST(WindowsInstaller, AnUpdateOverARunningProgramClosesItOrFailsChangingNothing) {
  FreshPrefix wine;
  ASSERT_EQ(wine.run({kSetup.string(), "/S"}).first, 0);
  const fs::path installed = installed_in(wine);
  const fs::path marker = installed / "templates" / "da-versao-anterior.html";
  write_file(marker, "antiga");
  {
    Program program(installed_program(wine));
    const fs::path work = wine.profile() / "Temp" / "quillet_temp" / "protegido_contrato.pdf";
    write_file(work, "%PDF-1.7");
    auto [status, out] = wine.run({kSetup.string(), "/S"});
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(program.wait_exit(30s).value_or(-1), 0) << program.console();
    EXPECT_NE(program.console().find("🔄 Iniciando processo de encerramento..."), std::string::npos)
        << program.console();
    EXPECT_FALSE(fs::exists(work));
  }
  // The new version whole: its pages replace the old ones, nothing staged is left.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(
      same_file(installed / "velmora.exe", fs::path(VELMORA_WINDOWS_PACKAGE) / "velmora.exe"));
  EXPECT_EQ(list_names(installed),
            (std::vector<std::string>{"desinstalar.exe", "icon.ico", "icon.png", "static",
                                      "templates", "velmora.exe"}));

  write_file(marker, "antiga");
  const fs::path held = wine.home() / "instancia-presa";
  std::thread holder([&] {
    wine.run({(fs::path(VELMORA_WINDOWS_BUILD) / "tests/windows/unit/velmora_hold_instance.exe")
                  .string(),
              windows_path(held), "40000"});
  });
  for (int i = 0; i < 300 && !fs::exists(held); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(held));
  auto [refused, why] = wine.run({kSetup.string(), "/S"});
  EXPECT_EQ(refused, 2) << why;
  EXPECT_EQ(read_file(marker), "antiga");
  EXPECT_EQ(list_names(installed),
            (std::vector<std::string>{"desinstalar.exe", "icon.ico", "icon.png", "static",
                                      "templates", "velmora.exe"}));
  holder.join();
}

// Asked to remove the settings, the uninstaller also removes the program's
// other data: the window's browser profiles (and the log) under the local
// app-data folder, and the work folder.
TEST(WindowsInstaller, TheUninstallerRemovesTheProfilesAndTheWorkFolderWithTheSettings) {
  FreshPrefix wine;
  ASSERT_EQ(wine.run({kSetup.string(), "/S"}).first, 0);
  {
    Program program(installed_program(wine));
    EXPECT_EQ(Browser().get("/encerrar").status, 200);
    EXPECT_EQ(program.wait_exit(30s).value_or(-1), 0);
  }
  const fs::path roaming = wine.profile() / "AppData" / "Roaming" / "QuilletCreator";
  const fs::path local = wine.profile() / "AppData" / "Local" / "QuilletCreator";
  const fs::path work = wine.profile() / "Temp" / "quillet_temp";
  // A browser profile of the window, as Edge leaves one.
  fs::create_directories(local / "janela" / "1" / "Default");
  fs::create_directories(work);
  write_file(local / "janela" / "1" / "Default" / "Preferences", "{}");
  write_file(work / "temp_0011_contrato.pdf", "%PDF-1.7");
  ASSERT_TRUE(fs::is_directory(roaming));

  auto [status, out] =
      wine.run({wine.windows_profile() + "\\AppData\\Local\\Programs\\Velmora\\desinstalar.exe",
                "/S", "/REMOVERDADOS"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(gone_within(installed_in(wine), 60s));
  EXPECT_FALSE(fs::exists(roaming));
  EXPECT_FALSE(fs::exists(local));
  EXPECT_FALSE(fs::exists(work));
}

// scripts/build-windows signs with the certificate VELMORA_SIGN_PFX names:
// here a throwaway one, without a timestamp (no internet here). The
// program, the installer and the uninstaller it writes each verify.
TEST(WindowsSigning, TheProgramTheInstallerAndTheUninstallerCarryTheSignature) {
  TempFolder work;
  const fs::path key = work.path() / "chave.pem", certificate = work.path() / "certificado.pem",
                 pfx = work.path() / "certificado.pfx";
  ASSERT_EQ(run_command({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         key.string(), "-out", certificate.string(), "-days", "2", "-subj",
                         "/CN=Velmora Teste", "-addext", "extendedKeyUsage=codeSigning"})
                .first,
            0);
  ASSERT_EQ(
      run_command({"openssl", "pkcs12", "-export", "-inkey", key.string(), "-in",
                   certificate.string(), "-out", pfx.string(), "-passout", "pass:senha-de-teste"})
          .first,
      0);
  setenv("VELMORA_SIGN_PFX", pfx.c_str(), 1);
  setenv("VELMORA_SIGN_PASSWORD", "senha-de-teste", 1);
  setenv("VELMORA_SIGN_TIMESTAMP_URL", "", 1);
  const std::string sign = std::string(VELMORA_SOURCE_TREE) + "/scripts/sign-windows-file";
  auto verifies = [&](const fs::path& file) {
    auto [status, out] = run_command(
        {"osslsigncode", "verify", "-CAfile", certificate.string(), "-in", file.string()});
    return status == 0 && out.find("Signature verification: ok") != std::string::npos;
  };

  // The package as scripts/build-windows makes it: the exe signed first.
  const fs::path package = work.path() / "velmora-windows-x64";
  fs::copy(VELMORA_WINDOWS_PACKAGE, package, fs::copy_options::recursive);
  EXPECT_FALSE(verifies(package / "velmora.exe"));
  ASSERT_EQ(run_command({sign, (package / "velmora.exe").string()}).first, 0);
  EXPECT_TRUE(verifies(package / "velmora.exe"));
  const fs::path setup = work.path() / "velmora-setup-x64.exe";
  auto [built, log] =
      run_command({"makensis", "-V2", "-DVERSION=0.0.1", "-DPACKAGE=" + package.string(),
                   "-DOUTFILE=" + setup.string(), "-DSIGN_COMMAND=" + sign + " \"%1\"",
                   std::string(VELMORA_SOURCE_TREE) + "/packaging/velmora.nsi"});
  ASSERT_EQ(built, 0) << log;
  EXPECT_TRUE(verifies(setup));

  FreshPrefix wine;
  ASSERT_EQ(wine.run({setup.string(), "/S"}).first, 0);
  EXPECT_TRUE(verifies(installed_in(wine) / "velmora.exe"));
  EXPECT_TRUE(verifies(installed_in(wine) / "desinstalar.exe"));
}

}  // namespace
}  // namespace velmora::testing
