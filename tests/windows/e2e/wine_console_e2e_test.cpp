// The console of the Windows program: a console that stops its writers, and
// the end of the Windows session.
#include <gtest/gtest.h>

#include "program.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

// One click in a Windows console in QuickEdit mode stops every write to it
// until the selection ends. Wine's consoles have no such selection; a pipe
// that nobody reads stops the writes the same way.
TEST(WindowsConsole, AStoppedConsoleHoldsUpNoRequest) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in()) << program.console();
  const int before = program.count("✅ Ícone principal encontrado: ");
  program.block_console();
  // Every page prints its icon lookup: far more than the pipe holds.
  constexpr int kPages = 1500;
  for (int i = 0; i < kPages; ++i) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(browser.get("/").status, 200) << "page " << i;
    ASSERT_LT(std::chrono::steady_clock::now() - started, 3s) << "page " << i;
  }
  program.resume_console();
  EXPECT_TRUE(program.wait_for("✅ Ícone principal encontrado: ", 30s, before + kPages))
      << program.count("✅ Ícone principal encontrado: ");
  EXPECT_EQ(browser.get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(20s).value_or(-1), 0);
  EXPECT_TRUE(program.console().ends_with("✅ Aplicação encerrada\n"));
}

// Signing out and shutting down end the session; wineboot ends Wine's the
// same way (WM_QUERYENDSESSION, WM_ENDSESSION to every window). In a prefix
// of its own: the shared session would not come back from it.
TEST(WindowsConsole, TheEndOfTheSessionRunsTheExitRoutine) {
  FreshPrefix wine;
  ProgramOptions options;
  options.program = wine.launcher_for(fs::path(VELMORA_WINDOWS_PACKAGE) / "velmora.exe");
  options.with_directory = false;
  Program program(options);
  const fs::path upload = wine.profile() / "Temp" / "quillet_temp";
  write_file(upload / "resultado.pdf", "%PDF-1.7");
  // The program's window may still be on its way in a session this young.
  std::optional<int> exit_status;
  for (int attempt = 0; attempt < 10 && !exit_status; ++attempt) {
    wine.run({"wineboot", "--end-session"});
    exit_status = program.wait_exit(2s);
  }
  ASSERT_TRUE(exit_status) << program.console();
  EXPECT_EQ(*exit_status, 0);
  EXPECT_NE(program.console().find("🔄 Iniciando processo de encerramento...\n🧹 1 arquivos "
                                   "temporários limpos.\n"),
            std::string::npos)
      << program.console();
  EXPECT_TRUE(program.console().ends_with("✅ Aplicação encerrada\n")) << program.console();
  EXPECT_FALSE(fs::exists(upload / "resultado.pdf"));
}

}  // namespace
}  // namespace velmora::testing
