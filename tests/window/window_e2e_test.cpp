// The desktop window of the real program on a virtual display: what it shows,
// and every way it ends.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>

#include "in_order.h"
#include "program.h"

namespace velmora::testing {
namespace {

// The display that the Xvfb fixture started, made this process's DISPLAY so
// that the programs and the X tools started here draw on it.
class XvfbDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string display = read_file(fs::path(VELMORA_XVFB_STATE) / "display");
    while (!display.empty() && std::isspace(static_cast<unsigned char>(display.back()))) {
      display.pop_back();
    }
    ASSERT_FALSE(display.empty()) << "the Xvfb fixture did not run";
    setenv("DISPLAY", display.c_str(), 1);
  }
};
[[maybe_unused]] const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new XvfbDisplay);

// Asks the window titled Velmora to close, as its close button does.
bool close_window() { return run_command({VELMORA_CLOSE_WINDOW, "Velmora"}).first == 0; }

// xwininfo's description of the window, or "" while there is none.
std::string window_info() {
  auto [status, out] = run_command({"xwininfo", "-name", "Velmora"});
  return status == 0 ? out : "";
}

bool wait_for_window(std::chrono::milliseconds timeout = 20s) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (window_info().find("IsViewable") != std::string::npos) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

const std::vector<std::string> kExitLines = {"🔄 Iniciando processo de encerramento...\n",
                                             "🪟 Fechando janela webview...\n",
                                             "✅ Aplicação encerrada\n"};

ProgramOptions WithDisplay() {
  ProgramOptions options;
  options.display = true;
  return options;
}

TEST(Window, ShowsTheSignInPageAndClosingItEndsTheProgram) {
  Program program(WithDisplay());
  ASSERT_TRUE(wait_for_window()) << program.console() << program.errors();
  // The sign-in page has been rendered once its favicon lookup is printed:
  // one lookup at start, one for the window, one for the page.
  ASSERT_TRUE(program.wait_for("✅ Ícone principal encontrado:", 20s, 3)) << program.console();

  std::string info = window_info();
  EXPECT_NE(info.find("Width: 1200"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 800"), std::string::npos) << info;
  auto [hints_status, hints] =
      run_command({"xprop", "-name", "Velmora", "WM_NORMAL_HINTS", "_NET_WM_ICON", "WM_CLASS"});
  EXPECT_NE(hints.find("minimum size: 800 by 600"), std::string::npos) << hints;
  EXPECT_NE(hints.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << hints;
  EXPECT_NE(hints.find("\"velmora\""), std::string::npos) << hints;

  // The picture is kept for a person to look at; here it must at least hold
  // the page's accent colour (the sign-in button), which a blank or an error
  // page lacks.
  // Painting follows the page's arrival, later on a busy machine: the
  // picture is taken again until it shows the page.
  fs::create_directories(VELMORA_SCREENSHOT_DIR);
  const std::string shot = std::string(VELMORA_SCREENSHOT_DIR) + "/sign_in.png";
  int accent_pixels = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       accent_pixels <= 2000 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(0, run_command({"import", "-window", "root", "-crop", "1200x800+0+0", shot}).first);
    accent_pixels = std::atoi(run_command({"convert", shot, "-fill", "black", "-fuzz", "3%",
                                           "+opaque", "#1f6b73", "-fill", "white", "-opaque",
                                           "#1f6b73", "-format", "%[fx:int(mean*w*h)]", "info:"})
                                  .second.c_str());
  }
  EXPECT_GT(accent_pixels, 2000) << "screenshot: " << shot;

  ASSERT_TRUE(close_window());
  EXPECT_EQ(0, program.wait_exit(20s).value_or(-1)) << program.console();
  std::vector<std::string> lines = {"✅ Ícone configurado pela inicialização do webview\n",
                                    "🔄 Executando limpeza final...\n"};
  lines.insert(lines.end(), kExitLines.begin(), kExitLines.end());
  EXPECT_TRUE(InOrder(program.console(), lines));
  EXPECT_EQ(0, program.count("⏳ Aplicação rodando..."));
}

TEST(Window, ShutdownRequestClosesTheWindowAndEndsTheProgram) {
  Program program(WithDisplay());
  ASSERT_TRUE(wait_for_window()) << program.console() << program.errors();
  Browser browser;
  EXPECT_EQ(200, browser.get("/encerrar").status);
  EXPECT_EQ(0, program.wait_exit(20s).value_or(-1)) << program.console();
  EXPECT_TRUE(InOrder(program.console(), kExitLines));
}

// The program started again by the same user asks the open window forward
// through the window module, and ends after one line.
TEST(Window, ASecondStartBringsTheOpenWindowForward) {
  Program first(WithDisplay());
  ASSERT_TRUE(wait_for_window()) << first.console() << first.errors();
  ProgramOptions options = WithDisplay();
  options.wait_ready = false;
  options.env["HOME"] = first.home().string();
  options.env["APPDATA"] = first.appdata().string();
  options.env["TMPDIR"] = first.tmpdir().string();
  Program second(options);
  EXPECT_EQ(0, second.wait_exit(20s).value_or(-1)) << second.console();
  EXPECT_EQ(second.console(),
            "🪟 O Velmora já está aberto: a janela dele foi trazida para a frente.\n");
  EXPECT_TRUE(first.wait_for("🪟 O Velmora foi aberto de novo: janela trazida para a frente\n"))
      << first.console();
  EXPECT_EQ(first.browser_log(), "");
  EXPECT_NE(window_info().find("IsViewable"), std::string::npos);
  ASSERT_TRUE(close_window());
  EXPECT_EQ(0, first.wait_exit(20s).value_or(-1)) << first.console();
}

TEST(Window, ConsoleInterruptClosesTheWindowAndEndsTheProgram) {
  Program program(WithDisplay());
  ASSERT_TRUE(wait_for_window()) << program.console() << program.errors();
  program.interrupt();
  EXPECT_EQ(0, program.wait_exit(20s).value_or(-1)) << program.console();
  std::vector<std::string> lines = {"\n⏹️  Encerrando aplicação...\n",
                                    "🔄 Executando limpeza final...\n"};
  lines.insert(lines.end(), kExitLines.begin(), kExitLines.end());
  EXPECT_TRUE(InOrder(program.console(), lines));
}

TEST(Window, IconFileThatIsNoImageIsDroppedAndTheWindowStillOpens) {
  ProgramOptions options = WithDisplay();
  options.private_install = true;
  options.prepare = [](const fs::path& share) {
    fs::remove(share / "icon.ico");
    write_file(share / "icon.png", "não é uma imagem");
  };
  Program program(options);
  ASSERT_TRUE(wait_for_window()) << program.console() << program.errors();
  EXPECT_TRUE(program.wait_for("⚠️  Tentativa de ícone falhou: ")) << program.console();
  ASSERT_TRUE(close_window());
  EXPECT_EQ(0, program.wait_exit(20s).value_or(-1)) << program.console();
  EXPECT_EQ(1, program.count("⚠️  Tentativa de ícone falhou: ")) << program.console();
  EXPECT_EQ(0, program.count("✅ Ícone configurado")) << program.console();
  EXPECT_EQ(0, program.count("❌ Erro ao iniciar navegador embutido")) << program.console();
}

// Where the window cannot be had, the program says so once and uses the
// default browser.
TEST(Window, WithoutADisplayOrWithoutTheModuleTheBrowserIsUsed) {
  struct Case {
    const char* name;
    bool display;
    bool remove_module;
  } cases[] = {{"no display", false, false}, {"module missing", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramOptions options;
    options.display = c.display;
    if (c.remove_module) {
      options.private_install = true;
      options.prepare = [](const fs::path& share) {
        fs::remove_all(share.parent_path().parent_path() / "lib" / "velmora");
      };
    }
    Program program(options);
    ASSERT_TRUE(program.wait_for("⏳ Aplicação rodando... Pressione Ctrl+C para encerrar"))
        << program.console();
    EXPECT_EQ(1, program.count("⚠️  webview não disponível. Usando navegador padrão.\n"));
    EXPECT_EQ(1, program.count("🌐 Webview não disponível - abrindo em navegador padrão...\n"));
    EXPECT_EQ(0, program.count("🖥️  Iniciando interface em navegador embutido..."));
    EXPECT_TRUE(window_info().empty());
    for (int i = 0; i < 50 && program.browser_log().empty(); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ("http://127.0.0.1:5000\n", program.browser_log());
    program.interrupt();
    EXPECT_EQ(0, program.wait_exit(10s).value_or(-1));
    // No window was made, so the exit routine has none to close.
    EXPECT_EQ(0, program.count("🪟 Fechando janela webview..."));
  }
}

}  // namespace
}  // namespace velmora::testing
