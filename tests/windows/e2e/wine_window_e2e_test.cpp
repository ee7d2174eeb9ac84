// The window of velmora.exe under Wine: the browser's application mode,
// played by the stand-in browser (tests/windows/stand-in-browser), which is
// registered as the user's Microsoft Edge in the test prefix while a test
// needs it. It records its arguments and what reaches its window.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <sstream>
#include <thread>

#include "in_order.h"
#include "program.h"
#include "windows_paths.h"

namespace velmora::testing {
namespace {

using Lines = std::vector<std::string>;

const Lines kExitLines = {"🔄 Iniciando processo de encerramento...\n",
                          "🪟 Fechando janela webview...\n", "✅ Aplicação encerrada\n"};

// `wine reg ARGUMENTS...` in the test prefix; its exit status.
int wine_reg(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"env",
                                "WINEPREFIX=" VELMORA_WINE_PREFIX,
                                "WINEDEBUG=-all",
                                "WINEDLLOVERRIDES=mscoree,mshtml=",
                                "wine",
                                "reg"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(argv).first;
}

// A program registered per user as Microsoft Edge while this lives: the
// stand-in unless a test names another one (by its Windows path).
class RegisteredEdge {
 public:
  static constexpr char kKey[] =
      R"(HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe)";
  explicit RegisteredEdge(const std::string& program = windows_path(VELMORA_STAND_IN_BROWSER)) {
    EXPECT_EQ(wine_reg({"add", kKey, "/ve", "/d", program, "/f"}), 0);
  }
  ~RegisteredEdge() { wine_reg({"delete", kKey, "/f"}); }
};

// What one stand-in browser records, and the user's hand on its window.
class StandIn {
 public:
  // The environment a program passes on to the stand-in it starts.
  ProgramOptions options() const {
    ProgramOptions options;
    options.env["VELMORA_STAND_IN_LOG"] = windows_path(log_);
    return options;
  }

  Lines lines() const {
    std::error_code ec;
    Lines lines;
    if (!fs::exists(log_, ec)) return lines;
    std::istringstream in(read_file(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string text() const {
    std::string text;
    for (const std::string& line : lines()) text += line + "\n";
    return text;
  }
  Lines arguments() const {
    Lines arguments;
    for (const std::string& line : lines()) {
      if (line.rfind("arg ", 0) == 0) arguments.push_back(line.substr(4));
    }
    return arguments;
  }
  bool has(const std::string& line) const {
    Lines all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  bool wait_for(const std::string& line, std::chrono::milliseconds timeout = 30s) const {
    for (auto end = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms)) {
      if (has(line)) return true;
    }
    return has(line);
  }

  // Presses the window's close button.
  void close_window() const { write_file(log_.string() + ".close", ""); }

  // Whether its process still runs: a Wine process of the stand-in's program
  // with this log in its environment.
  bool running() const {
    const std::string marker = "VELMORA_STAND_IN_LOG=" + windows_path(log_);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      std::string environment, command;
      try {
        environment = read_file(entry.path() / "environ");
        command = read_file(entry.path() / "cmdline");
      } catch (const std::exception&) {
        continue;  // not a process, or gone
      }
      if (command.find("msedge.exe") != std::string::npos &&
          environment.find(marker + '\0') != std::string::npos) {
        return true;
      }
    }
    return false;
  }

 private:
  TempFolder folder_;
  fs::path log_ = folder_.path() / "navegador.log";
};

// What the program starts the stand-in with, the profile folder being the
// `slot`th below the user's local app data.
Lines expected_arguments(int slot) {
  return {"--app=http://127.0.0.1:5000",
          "--user-data-dir=C:\\users\\NAME\\AppData\\Local\\QuilletCreator\\janela\\" +
              std::to_string(slot),
          "--window-size=1200,800", "--no-first-run", "--no-default-browser-check"};
}

// The arguments with the Wine user's name put as NAME.
Lines arguments_of(const StandIn& browser) {
  Lines arguments = browser.arguments();
  for (std::string& argument : arguments) {
    argument =
        std::regex_replace(argument, std::regex(R"(C:\\users\\[^\\]+\\)"), "C:\\users\\NAME\\");
  }
  return arguments;
}

fs::path profile_folder(const Program& program, int slot) {
  return program.home() / "AppData" / "Local" / "QuilletCreator" / "janela" / std::to_string(slot);
}

TEST(WindowsWindow, IsTheBrowsersApplicationModeAndClosingItEndsTheProgram) {
  RegisteredEdge edge;
  StandIn browser;
  Program program(browser.options());
  ASSERT_TRUE(browser.wait_for("title Entrar · Velmora"))
      << browser.text() << program.console() << program.errors();
  EXPECT_EQ(arguments_of(browser), expected_arguments(1));
  EXPECT_TRUE(fs::is_directory(profile_folder(program, 1)));

  // The icon step acts on the browser's window, which is shown only after
  // the stand-in wrote its title.
  const std::string icon = windows_path(fs::path(VELMORA_WINDOWS_PACKAGE) / "icon.ico");
  ASSERT_TRUE(program.wait_for("✅ Ícone Windows definido: " + icon + "\n", 20s))
      << program.console();
  const std::string out = program.console();
  EXPECT_EQ(out.find("webview não disponível"), std::string::npos) << out;
  EXPECT_TRUE(InOrder(
      out, {"📱 Aplicação disponível em: http://127.0.0.1:5000\n",
            "🖥️  Iniciando interface em navegador embutido...\n",
            "🚀 Iniciando navegador embutido...\n", "✅ Ícone Windows definido: " + icon + "\n"}));
  EXPECT_EQ(program.browser_log(), "");  // no tab in the default browser

  browser.close_window();
  EXPECT_EQ(program.wait_exit(30s).value_or(-1), 0) << program.console();
  Lines lines = {"✅ Ícone configurado pela inicialização do webview\n",
                 "🔄 Executando limpeza final...\n"};
  lines.insert(lines.end(), kExitLines.begin(), kExitLines.end());
  EXPECT_TRUE(InOrder(program.console(), lines));
  EXPECT_EQ(program.count("⏳ Aplicação rodando..."), 0);
  EXPECT_TRUE(browser.has("close")) << browser.text();
}

// The program ending on its own asks the browser's window to close, and the
// browser ends before the program does. (Ctrl+C reaches the GUI program only
// through the console of the terminal it was started from, which a program
// whose output is piped has none of under Wine; the console handler closes
// the window the same way, checked by its unit test.)
TEST(WindowsWindow, TheShutdownRequestClosesTheBrowsersWindow) {
  RegisteredEdge edge;
  StandIn browser;
  Program program(browser.options());
  ASSERT_TRUE(browser.wait_for("title Entrar · Velmora")) << browser.text() << program.console();
  Browser page;
  EXPECT_EQ(page.get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(30s).value_or(-1), 0) << program.console();
  EXPECT_TRUE(InOrder(program.console(), kExitLines));
  EXPECT_TRUE(browser.has("close")) << browser.text();
  EXPECT_FALSE(browser.has("user-close")) << browser.text();
  EXPECT_FALSE(browser.running());
}

TEST(WindowsWindow, TheBrowserEndsWithTheProgramHoweverItEnds) {
  RegisteredEdge edge;
  StandIn browser;
  Program program(browser.options());
  ASSERT_TRUE(browser.wait_for("title Entrar · Velmora")) << browser.text() << program.console();
  ASSERT_TRUE(browser.running());
  kill(program.pid(), SIGKILL);
  program.wait_exit(20s);
  for (int i = 0; i < 200 && browser.running(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(browser.running());
  EXPECT_FALSE(browser.has("close")) << browser.text();
}

// A second start of the same Windows user brings the first one's window
// forward: it opens no window or browser of its own, sweeps none of the
// first one's files, and ends with status 0 after one line.
TEST(WindowsWindow, ASecondStartBringsTheFirstForwardAndSweepsNoneOfItsFiles) {
  RegisteredEdge edge;
  TempFolder world;  // one Windows user for both programs
  auto options_for = [&](const StandIn& browser) {
    ProgramOptions options = browser.options();
    options.env["HOME"] = (world.path() / "perfil").string();
    options.env["APPDATA"] = (world.path() / "appdata").string();
    options.env["TMPDIR"] = (world.path() / "temp").string();
    return options;
  };
  StandIn first_browser;
  Program first(options_for(first_browser));
  ASSERT_TRUE(first_browser.wait_for("title Entrar · Velmora"))
      << first_browser.text() << first.console();
  const fs::path result = world.path() / "temp" / "quillet_temp" / "protegido_contrato.pdf";
  write_file(result, "%PDF-1.7 resultado");

  StandIn second_browser;
  ProgramOptions options = options_for(second_browser);
  options.wait_ready = false;
  Program second(options);
  EXPECT_EQ(second.wait_exit(30s).value_or(-1), 0) << second.console();
  EXPECT_EQ(second.console(),
            "🪟 O Velmora já está aberto: a janela dele foi trazida para a frente.\n");
  EXPECT_TRUE(first.wait_for("🪟 O Velmora foi aberto de novo: janela trazida para a frente\n"))
      << first.console();
  EXPECT_TRUE(second_browser.lines().empty()) << second_browser.text();
  EXPECT_EQ(read_file(result), "%PDF-1.7 resultado");
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(first_browser.running());
  EXPECT_FALSE(first_browser.has("close")) << first_browser.text();

  Browser page;
  EXPECT_EQ(page.get("/encerrar").status, 200);
  EXPECT_EQ(first.wait_exit(30s).value_or(-1), 0) << first.console();
  EXPECT_TRUE(first_browser.has("close")) << first_browser.text();
}

// A registered browser is not enough: where the window's profile folder
// cannot be made, the default browser takes over, as without a browser.
TEST(WindowsWindow, ProfileFolderThatCannotBeMadeLeavesItToTheDefaultBrowser) {
  RegisteredEdge edge;
  StandIn browser;
  TempFolder world;
  const fs::path home = world.path() / "perfil";
  fs::create_directories(home / "AppData" / "Local");
  write_file(home / "AppData" / "Local" / "QuilletCreator", "um arquivo no lugar da pasta");
  ProgramOptions options = browser.options();
  options.env["HOME"] = home.string();
  options.wait_ready = false;
  Program program(options);
  ASSERT_TRUE(program.wait_for("⏳ Aplicação rodando... Pressione Ctrl+C para encerrar\n", 30s))
      << program.console() << program.errors();
  EXPECT_EQ(program.console().find("⚠️  webview não disponível. Usando navegador padrão.\n"),
            0u)
      << program.console();
  EXPECT_EQ(program.count("🌐 Webview não disponível - abrindo em navegador padrão...\n"), 1);
  for (int i = 0; i < 100 && program.browser_log().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(program.browser_log(), "http://127.0.0.1:5000/\n");
  EXPECT_TRUE(browser.lines().empty()) << browser.text();
  EXPECT_EQ(Browser().get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(20s).value_or(-1), 0);
  EXPECT_EQ(program.count("🪟 Fechando janela webview..."), 0);
}

// A browser that ends before it shows a window (here a Windows program that
// is no browser) counts as a window that could not be started.
TEST(WindowsWindow, ABrowserThatEndsWithoutAWindowLeavesItToTheDefaultBrowser) {
  RegisteredEdge edge(R"(C:\windows\system32\hostname.exe)");
  Program program;
  const std::string failure =
      R"(o navegador C:\windows\system32\hostname.exe terminou sem abrir a janela (código 1))";
  ASSERT_TRUE(program.wait_for("🌐 Abrindo em navegador padrão...\n", 30s)) << program.console();
  EXPECT_TRUE(InOrder(program.console(), {"🚀 Iniciando navegador embutido...\n",
                                          "⚠️  Tentativa de ícone falhou: " + failure + "\n",
                                          "❌ Erro ao iniciar navegador embutido: " + failure + "\n",
                                          "🌐 Abrindo em navegador padrão...\n"}));
  for (int i = 0; i < 100 && program.browser_log().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(program.browser_log(), "http://127.0.0.1:5000/\n");
  Browser page;
  EXPECT_EQ(page.get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(20s).value_or(-1), 0) << program.console();
}

}  // namespace
}  // namespace velmora::testing
