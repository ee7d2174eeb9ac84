// The console of the Windows program: a console that stops its writers, the
// end of the Windows session, and the log of a start without a console.
#include <gtest/gtest.h>

#include <thread>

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

// Started from the Start menu or Explorer, the GUI program has no console
// and no standard output of its own (here: the null device, which is neither
// a pipe nor a file): its lines go to its log, UTF-8, and the log of the run
// before is kept beside it.
TEST(WindowsConsole, WithoutAConsoleTheLinesGoToTheLogOfTheLastRuns) {
  TempFolder launchers;
  const fs::path launcher = launchers.path() / "sem-console";
  write_file(launcher, "#!/bin/sh\nexec '" VELMORA_TEST_PROGRAM "' </dev/null >/dev/null 2>&1\n");
  fs::permissions(launcher, fs::perms::owner_all);
  TempFolder world;  // one Windows user for both runs
  ProgramOptions options;
  options.program = launcher.string();
  options.wait_ready = false;
  options.env["HOME"] = (world.path() / "perfil").string();
  options.env["APPDATA"] = (world.path() / "appdata").string();
  options.env["TMPDIR"] = (world.path() / "temp").string();
  const fs::path logs = world.path() / "perfil" / "AppData" / "Local" / "QuilletCreator";
  auto run_once = [&] {
    Program program(options);
    const fs::path log = logs / "velmora.log";
    for (int i = 0; i < 300; ++i) {
      std::error_code ec;
      if (fs::exists(log, ec) &&
          read_file(log).find("⏳ Aplicação rodando... Pressione Ctrl+C para encerrar\n") !=
              std::string::npos) {
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    // The default browser is still being started for a moment.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(program.running());
    try {
      EXPECT_EQ(Browser().get("/encerrar").status, 200);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << read_file(log);
    }
    EXPECT_EQ(program.wait_exit(30s).value_or(-1), 0);
    EXPECT_EQ(program.console(), "");
  };
  run_once();
  const std::string first = read_file(logs / "velmora.log");
  EXPECT_NE(first.find("🚀 QUILLET CREATOR - INICIANDO APLICAÇÃO\n"), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with("✅ Aplicação encerrada\n")) << first;
  // A copy that has just ended may hold its instance mutex a moment longer
  // under Wine; the second start would then add to its log.
  std::this_thread::sleep_for(2s);
  run_once();
  ASSERT_EQ(list_names(logs), (std::vector<std::string>{"velmora.1.log", "velmora.log"}))
      << read_file(logs / "velmora.log");
  EXPECT_EQ(read_file(logs / "velmora.1.log"), first);
  EXPECT_NE(read_file(logs / "velmora.log").find("📱 Aplicação disponível em: "), std::string::npos);
}

}  // namespace
}  // namespace velmora::testing
