// velmora-setup-x64.exe in a fresh Wine prefix, as a user without
// administrator rights installs it: silently, the program started from where
// it was installed, and the silent uninstall.
#include <gtest/gtest.h>

#include "program.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

constexpr char kUninstallKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";

bool gone_within(const fs::path& path, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  return !fs::exists(path);
}

TEST(WindowsInstaller, InstallsForTheUserAndUninstallsLeavingOnlyTheSettings) {
  FreshPrefix wine;
  const std::string setup = (fs::path(VELMORA_WINDOWS_BUILD) / "velmora-setup-x64.exe").string();
  auto [status, out] = wine.run({setup, "/S", "/DESKTOP"});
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

}  // namespace
}  // namespace velmora::testing
