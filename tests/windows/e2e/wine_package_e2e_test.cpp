// The package as a user gets it: what is compiled into velmora.exe, the exe
// started without the files beside it (as Explorer runs it from inside the
// zip), and a second start right after the first has ended.
#include <gtest/gtest.h>

#include "program.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

const fs::path kPackage = VELMORA_WINDOWS_PACKAGE;

std::string utf16(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) wide += {c, '\0'};
  return wide;
}

// A program built here once read its pages from this machine's source tree
// when its own were missing, and served nothing but errors elsewhere.
TEST(WindowsPackage, NamesNoFolderOfTheMachineThatBuiltIt) {
  const std::string exe = read_file(kPackage / "velmora.exe");
  for (const std::string folder :
       {VELMORA_SOURCE_TREE, VELMORA_WINDOWS_BUILD, VELMORA_WINDOWS_CACHE, "/usr/include/"}) {
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(exe.find(folder), std::string::npos) << folder;
    EXPECT_EQ(exe.find(utf16(folder)), std::string::npos) << folder << " in UTF-16";
  }
}

TEST(WindowsPackage, TheExeAloneStopsBeforeTheBannerSayingWhatToDo) {
  TempFolder alone;
  fs::copy_file(kPackage / "velmora.exe", alone.path() / "velmora.exe");
  ProgramOptions options;
  options.wait_ready = false;
  options.program = launcher_for(windows_path(alone.path() / "velmora.exe"), alone.path());
  Program program(options);
  auto status = program.wait_exit(20s);
  ASSERT_TRUE(status) << program.console() << program.errors();
  EXPECT_NE(*status, 0);
  EXPECT_EQ(program.console().find("QUILLET CREATOR"), std::string::npos) << program.console();
  EXPECT_EQ(program.errors().find(
                "Falha na inicialização: os arquivos do programa não foram encontrados: falta a "
                "pasta \"templates\" em " +
                windows_path(alone.path()) +
                ". Extraia o arquivo .zip inteiro e abra o programa de dentro da pasta "
                "extraída, ou instale-o de novo.\n"),
            0u)
      << program.errors();
}

// The port, held a moment by the connections the first run served, is taken
// again at once.
TEST(WindowsPackage, StartsAgainRightAfterEncerrar) {
  {
    Program first;
    Browser browser;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(browser.get("/login").status, 200);
    EXPECT_EQ(browser.get("/encerrar").status, 200);
    ASSERT_EQ(first.wait_exit(20s).value_or(-1), 0) << first.console();
  }
  Program second;  // fails when its server could not take the port
  EXPECT_EQ(Browser().get("/login").status, 200) << second.console();
  EXPECT_EQ(second.count("❌"), 0) << second.console();
  // The previews' PDF.js came along from this machine's libjs-pdf, and is
  // served from the program's own folder.
  for (const char* file : {"pdf.js", "pdf.worker.js"}) {
    const Answer answer = Browser().get(std::string("/static/pdfjs/") + file);
    EXPECT_EQ(answer.status, 200) << file;
    EXPECT_EQ(answer.body, read_file(fs::path("/usr/share/javascript/pdf/build") / file)) << file;
  }
}

}  // namespace
}  // namespace velmora::testing
