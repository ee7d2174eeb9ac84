// Start-up, the run sequence and the ways a run ends, through the real program.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "in_order.h"
#include "program.h"
#include "start_checks.h"

namespace velmora::testing {
namespace {

TEST(Startup, PrintsItsLinesSweepsAndOpensTheBrowser) {
  ProgramOptions options;
  options.wait_ready = false;
  Program program(options);
  ASSERT_TRUE(program.wait_for("⏳ Aplicação rodando... Pressione Ctrl+C para encerrar"));
  std::string out = program.console();
  const std::string line(60, '=');
  // Only the web view's warning comes before the banner.
  EXPECT_EQ(out.find("⚠️  webview não disponível. Usando navegador padrão.\n" + line +
                     "\n🚀 QUILLET CREATOR - INICIANDO APLICAÇÃO\n" + line + "\n"),
            0u)
      << out;
  for (const char* expected :
       {"📁 Diretório base (recursos): ", "🗂️  Diretório de runtime (gravação): ",
        "🔧 Configurando aplicação...\n", "✅ Monitor de inatividade iniciado\n",
        "✅ Arquivos temporários limpos\n", "📱 Aplicação disponível em: http://127.0.0.1:5000\n",
        "🌐 Webview não disponível - abrindo em navegador padrão...\n"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  EXPECT_NE(
      out.find("🗂️  Diretório de runtime (gravação): " + program.runtime_dir().string()),
      std::string::npos);
  EXPECT_TRUE(fs::is_directory(program.upload_folder()));
  // Other users of the machine share the temporary directory.
  EXPECT_EQ(fs::status(program.upload_folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(out.find("Pasta de trabalho"), std::string::npos) << out;
  // The browser is asked for the program's address, without a wait.
  for (int i = 0; i < 50 && program.browser_log().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(program.browser_log(), "http://127.0.0.1:5000\n");
}

TEST(Startup, SweepCountsLeftoversAndKeepsSubFolders) {
  // Leftovers must exist before the start, so the folders are made by hand
  // in a world the test controls through TMPDIR.
  TempFolder world;
  fs::path upload = world.path() / "quillet_temp";
  fs::create_directories(upload / "pasta");
  fs::permissions(upload, fs::perms::owner_all, fs::perm_options::replace);
  write_file(upload / "a.pdf", "x");
  write_file(upload / "b.zip", "y");
  write_file(upload / "pasta" / "dentro.txt", "z");
  ProgramOptions options;
  options.env["TMPDIR"] = world.path().string();
  Program program(options);
  EXPECT_EQ(program.count("🧹 2 arquivos temporários limpos.\n"), 1) << program.console();
  EXPECT_EQ(list_names(upload), std::vector<std::string>{"pasta"});
  EXPECT_TRUE(fs::exists(upload / "pasta" / "dentro.txt"));
}

TEST(Startup, FileInPlaceOfTheWorkFolderStopsTheStartWithoutBanner) {
  expect_file_in_place_of_the_work_folder_stops_the_start(10s);
}

TEST(Startup, AppDataFallsBackToHomeWhenEmpty) {
  ProgramOptions options;
  options.env["APPDATA"] = "";
  Program program(options);
  fs::path expected = program.home() / "AppData" / "Roaming" / "QuilletCreator";
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_NE(program.console().find("(gravação): " + expected.string() + "\n"), std::string::npos);
}

TEST(Startup, CtrlCInTheBrowserWaitEndsWithStatusZero) {
  Program program;
  ASSERT_TRUE(program.wait_for("⏳ Aplicação rodando"));
  program.interrupt();
  auto status = program.wait_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  std::string out = program.console();
  EXPECT_NE(out.find("\n\n⏹️  Encerrando aplicação...\n🔄 Executando limpeza final...\n"
                     "🔄 Iniciando processo de encerramento...\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("✅ Aplicação encerrada\n"), std::string::npos);
  EXPECT_EQ(out.find("🪟"), std::string::npos);
}

// Service managers and the end of a session send SIGTERM, a closed terminal
// SIGHUP: both ended the program on the spot, with the results left behind.
TEST(Startup, EndSignalsRunTheExitRoutineWhichSweepsAndEndsWithStatusZero) {
  for (int number : {SIGTERM, SIGHUP}) {
    const std::string name = number == SIGTERM ? "SIGTERM" : "SIGHUP";
    Program program;
    write_file(program.upload_folder() / "resultado.pdf", "%PDF-1.4");
    kill(program.pid(), number);
    auto status = program.wait_exit(10s);
    ASSERT_TRUE(status) << name;
    EXPECT_EQ(*status, 0) << name;
    std::string out = program.console();
    // The main thread's lines may come between them: the signal's watcher
    // runs beside it.
    EXPECT_TRUE(InOrder(out, {"\n⏹️  Encerrando aplicação (sinal " + name + ")...",
                              "\n🔄 Iniciando processo de encerramento...",
                              "\n🧹 1 arquivos temporários limpos.", "\n✅ Aplicação encerrada"}))
        << name;
    EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{}) << name;
  }
}

TEST(Startup, TakenPortIsAFailedStartWithItsPromptAndNoBrowser) {
  // Another program holds the port: the second one must not send its user
  // to that one, where they would type their password.
  Program first;
  ProgramOptions options;
  options.wait_ready = false;
  Program second(options);
  ASSERT_TRUE(second.wait_for("Pressione Enter para fechar...", 15s)) << second.console();
  std::string out = second.console();
  EXPECT_NE(out.find("❌ Erro ao iniciar servidor: "), std::string::npos) << out;
  EXPECT_NE(out.find("❌ FALHA AO INICIAR O SERVIDOR WEB!"), std::string::npos) << out;
  EXPECT_EQ(out.find("SUCESSO"), std::string::npos) << out;
  EXPECT_EQ(out.find("📱 Aplicação disponível em:"), std::string::npos) << out;
  EXPECT_EQ(out.find("⏳ Aguardando servidor web"), std::string::npos) << out;
  second.write_stdin("\n");
  auto status = second.wait_exit(15s);
  ASSERT_TRUE(status) << second.console();
  EXPECT_EQ(*status, 0);
  EXPECT_NE(second.console().find("🔄 Executando limpeza final..."), std::string::npos);
  EXPECT_EQ(second.browser_log(), "");
  // The first program still answers alone.
  Browser browser;
  EXPECT_EQ(browser.get("/keepalive").status, 200);
}

TEST(Startup, EncerrarEndsTheProgramTwoSecondsLater) {
  Program program;
  Browser browser;
  auto start = std::chrono::steady_clock::now();
  Answer a = browser.get("/encerrar");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(browser.get("/encerrar").status, 200);
  auto status = program.wait_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  EXPECT_NE(program.console().find("✅ Aplicação encerrada"), std::string::npos);
}

TEST(Startup, ABrowserItOpenedHoldsNeitherItsPortNorItsConnections) {
  // The default browser often outlives the program that opened it, in a
  // session of its own (the harness ends the program's process group).
  ProgramOptions options;
  options.fake_commands["xdg-open"] =
      "#!/bin/sh\necho $$ > \"$HOME/navegador.pid\"\nexec setsid sleep 30\n";
  std::optional<int> browser_pid;
  {
    Program program(options);
    ASSERT_EQ(Browser().get("/keepalive").status, 200);
    const fs::path pid_file = program.home() / "navegador.pid";
    for (int i = 0; i < 100 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(50ms);
    browser_pid = std::atoi(read_file(pid_file).c_str());
    ASSERT_GT(*browser_pid, 0);
    // None of the program's sockets went along.
    const std::vector<std::string> theirs = sockets_of(*browser_pid);
    for (const TcpSocket& socket : sockets_on_port(5000)) {
      EXPECT_EQ(std::count(theirs.begin(), theirs.end(), socket.inode), 0) << socket.inode;
    }
  }
  // The program is gone and its browser is not: the next start binds again.
  Program again;
  EXPECT_EQ(Browser().get("/keepalive").status, 200);
  EXPECT_EQ(again.count("❌ Erro ao iniciar servidor"), 0) << again.console();
  kill(*browser_pid, SIGKILL);
}

}  // namespace
}  // namespace velmora::testing
