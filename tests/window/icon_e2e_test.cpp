// The program's icon as pages and browsers meet it, for each set of icon
// files that BASE_DIR can hold.
#include <gtest/gtest.h>

#include <string>

#include "program.h"
#include "util/hex.h"

namespace velmora::testing {
namespace {

// A tiny stand-in for the alternative .ico, told apart from the real one.
const std::string kLogoIco("\0\0\1\0logo", 8);

struct IconFiles {
  bool icon_ico;
  bool logo_ico;
  bool icon_png;
};

Program StartWith(IconFiles files) {
  ProgramOptions options;
  options.private_install = true;
  options.prepare = [files](const fs::path& share) {
    if (!files.icon_ico) fs::remove(share / "icon.ico");
    if (!files.icon_png) fs::remove(share / "icon.png");
    if (files.logo_ico) write_file(share / "logo.ico", kLogoIco);
  };
  return Program(options);
}

std::string Link(const std::string& href) { return "<link rel=\"icon\" href=\"" + href + "\">"; }

TEST(Icon, MainIconWinsOverTheAlternativesAndIsServedAsItIs) {
  Program program = StartWith({.icon_ico = true, .logo_ico = true, .icon_png = true});
  const fs::path main_icon = program.share_dir() / "icon.ico";
  EXPECT_EQ(1, program.count("✅ Ícone principal encontrado: " + main_icon.string() + "\n"));
  EXPECT_EQ(1, program.count("🎨 Ícone carregado: icon.ico\n"));

  Browser browser;
  Answer page = browser.get("/login");
  EXPECT_NE(page.body.find(Link("/favicon.ico")), std::string::npos) << page.body;
  Answer icon = browser.get("/favicon.ico");
  EXPECT_EQ(200, icon.status);
  EXPECT_EQ("image/vnd.microsoft.icon", icon.header("content-type"));
  EXPECT_EQ(std::string::npos, icon.header("content-disposition").find("attachment"));
  EXPECT_EQ(read_file(main_icon), icon.body);

  // Removed while the program runs, the main icon is missed at the next
  // request, and the alternative takes its place.
  fs::remove(main_icon);
  EXPECT_EQ(kLogoIco, browser.get("/favicon.ico").body);
  EXPECT_NE(browser.get("/login").body.find(Link("/favicon.ico")), std::string::npos);
  EXPECT_TRUE(program.wait_for(
      "📎 Ícone alternativo encontrado: " + (program.share_dir() / "logo.ico").string() + "\n", 5s,
      2));
}

TEST(Icon, PngIconReachesPagesAsADataUrlAndTheRouteAsItsBytes) {
  Program program = StartWith({.icon_ico = false, .logo_ico = false, .icon_png = true});
  const fs::path png = program.share_dir() / "icon.png";
  const std::string bytes = read_file(png);

  Browser browser;
  Answer page = browser.get("/login");
  EXPECT_NE(page.body.find(Link("data:image/x-icon;base64," + base64_encode(bytes))),
            std::string::npos)
      << page.body.substr(0, 600);
  Answer icon = browser.get("/favicon.ico");
  EXPECT_EQ(200, icon.status);
  EXPECT_EQ("image/vnd.microsoft.icon", icon.header("content-type"));
  EXPECT_EQ(bytes, icon.body);
  // Not on Windows: the Windows icon step does not run.
  EXPECT_EQ(0, program.count("Ícone .ico não encontrado para Windows"));
}

TEST(Icon, WithoutIconFilesPagesHaveNoFaviconAndTheRouteAnswersEmpty) {
  Program program = StartWith({.icon_ico = false, .logo_ico = false, .icon_png = false});
  EXPECT_EQ(1, program.count("⚠️  Nenhum ícone encontrado - usando padrão do sistema\n"));
  const std::string none = "⚠️  Nenhum ícone encontrado. Usando padrão do sistema.\n";
  int before = program.count(none);

  Browser browser;
  Answer page = browser.get("/login");
  EXPECT_EQ(200, page.status);
  EXPECT_EQ(std::string::npos, page.body.find("rel=\"icon\"")) << page.body.substr(0, 600);
  // The line may reach the console a moment after the answer.
  EXPECT_TRUE(program.wait_for(none, 5s, before + 1)) << program.console();
  Answer icon = browser.get("/favicon.ico");
  EXPECT_EQ(204, icon.status);
  EXPECT_EQ("", icon.body);
  EXPECT_TRUE(program.wait_for(none, 5s, before + 2)) << program.console();
}

}  // namespace
}  // namespace velmora::testing
