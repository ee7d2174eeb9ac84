/*
 * Checks the icon lookup and the data URL against real files in a test folder. Lookup() pairs the
 * file found with the console line printed, so the cases check both the choice and the message.
 * The conversion tests compare the exact URL, and for unreadable paths the missing value and the
 * start of the warning.
 */
#include "host/icon.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/test_base_dir.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

class IconTest : public testing::BaseDirTest {
 protected:
  // The lookup's result (a file name, or "" for none) and its console line.
  std::pair<std::string, std::string> Lookup() {
    ::testing::internal::CaptureStdout();
    // The lookup must run between the start and end of the capture, or its line would be missing
    // from the result.
    std::optional<fs::path> icon = obter_caminho_icone();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {icon ? icon->filename().string() : "", out};
  }
};

TEST_F(IconTest, LookupTakesTheMainIconThenTheAlternativesInOrder) {
  struct Case {
    std::vector<std::string> files;
    std::string found;
    std::string line_start;
  } cases[] = {
      {{}, "", "⚠️  Nenhum ícone encontrado. Usando padrão do sistema.\n"},
      {{"icon.ico", "logo.ico"}, "icon.ico", "✅ Ícone principal encontrado: "},
      {{"logo.ico", "app.ico"}, "logo.ico", "📎 Ícone alternativo encontrado: "},
      {{"quillet.png", "app.ico"}, "app.ico", "📎 Ícone alternativo encontrado: "},
      {{"quillet.ico", "icon.png"}, "quillet.ico", "📎 Ícone alternativo encontrado: "},
      {{"logo.png", "icon.png"}, "icon.png", "📎 Ícone alternativo encontrado: "},
      {{"quillet.png", "logo.png"}, "logo.png", "📎 Ícone alternativo encontrado: "},
      {{"quillet.png", "favicon.ico"}, "quillet.png", "📎 Ícone alternativo encontrado: "},
  };
  for (const Case& c : cases) {
    // Files of the row before must go first: the icon.ico of the second row would otherwise win in
    // the third.
    for (const auto& entry : fs::directory_iterator(base_)) fs::remove(entry.path());
    std::string names;
    for (const std::string& file : c.files) {
      Put(file);
      names += file + " ";
    }
    // Names the row's files in a failure message, since all rows share the same checks.
    SCOPED_TRACE(names);
    auto [found, line] = Lookup();
    EXPECT_EQ(c.found, found);
    std::string expected = c.line_start;
    // The row without files already holds its whole line; the others need the path and line end
    // added.
    if (!c.found.empty()) expected += (base_ / c.found).string() + "\n";
    EXPECT_EQ(expected, line);
  }
}

// Removes the current winner between calls, so a lookup that remembered its first answer would
// fail here.
TEST_F(IconTest, LookupSeesAnIconRemovedSinceTheLastCall) {
  Put("icon.ico");
  Put("icon.png");
  EXPECT_EQ("icon.ico", Lookup().first);
  fs::remove(base_ / "icon.ico");
  EXPECT_EQ("icon.png", Lookup().first);
  fs::remove(base_ / "icon.png");
  EXPECT_EQ("", Lookup().first);
}

TEST_F(IconTest, DataUrlIsTheStandardBase64OfTheBytesWhateverTheFormat) {
  // The nine bytes make twelve characters without padding. The last three, 1A 0A FF, give "Ggr/",
  // whose '/' tells the standard alphabet from the URL-safe one.
  Put("icon.png", std::string("\x89PNG\r\n\x1a\n\xff", 9));
  EXPECT_EQ("data:image/x-icon;base64,iVBORw0KGgr/",
            converter_icone_para_base64(base_ / "icon.png").value_or("none"));
  Put("empty.png", "");
  EXPECT_EQ("data:image/x-icon;base64,",
            converter_icone_para_base64(base_ / "empty.png").value_or("none"));
}

TEST_F(IconTest, DataUrlOfAnUnreadableIconIsNoValueWithAWarning) {
  // One path does not exist and the other is a folder, which must also fail rather than pass as an
  // empty icon.
  for (const fs::path& path : {base_ / "missing.png", base_ / "folder.png"}) {
    SCOPED_TRACE(path.string());
    fs::create_directories(base_ / "folder.png");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(converter_icone_para_base64(path));
    std::string out = ::testing::internal::GetCapturedStdout();
    // rfind from position 0 matches only at the start, so the system's wording of the reason is
    // left unchecked.
    EXPECT_EQ(0u,
              out.rfind("⚠️  Erro ao converter ícone para base64: " + path.string() + ": ", 0))
        << out;
  }
}

}  // namespace
}  // namespace velmora::host
