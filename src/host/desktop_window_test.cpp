/*
 * Runs the window start against a fake window module and a recording browser launcher, so no real
 * window or browser opens. Each test sets how the fake behaves, calls Start, then checks the
 * captured output, the recorded runs, the opened addresses and the way the start ended. The module
 * table holds functions without captures, which reach the fake through a static pointer set by
 * module(). Process-wide flags and folders are shared with the code under test, so the fixture
 * resets them before each test.
 */
#include "host/desktop_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "host/folders.h"
#include "host/process_state.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// Stands in for the window module: each step succeeds or fails as told, and
// every run is recorded with the icon that it was given.
class FakeWindow {
 public:
  bool create_ok = true;
  // Whether run got an icon decides which of the two flags counts, so a first try with the icon
  // can fail while the retry without it succeeds.
  bool run_with_icon_ok = true;
  bool run_without_icon_ok = true;
  // Called inside a successful run, as if the user were looking at the window.
  std::function<void(FakeWindow&)> while_open;

  std::vector<std::string> runs;  // the icon's file name, or "-" for none
  bool given_shown = false;       // whether the last run could tell that the window is shown
  std::optional<WindowParams> created;
  // Atomic because the start's interrupt watcher calls close on its own thread while while_open
  // reads this on the test's thread.
  std::atomic<bool> closed{false};

  // A window table whose functions act on this fake, the latest one asked.
  const WindowModule& module() {
    // All fakes share one table, so a replaced fake takes effect only once its own module() has
    // been called; Start does that each time.
    current_ = this;
    return kModule;
  }

 private:
  Status create(const WindowParams& params) {
    if (!create_ok) return Error(ErrorKind::kSystem, "sem janela");
    created = params;
    return Status();
  }
  Status run(const std::optional<fs::path>& icon, const WindowShown& shown) {
    // Recorded before the outcome is decided, so failed attempts count too: a refused icon
    // followed by a retry leaves {"icon.ico", "-"}.
    runs.push_back(icon ? icon->filename().string() : "-");
    // Only notes that a callback was given; it is never called, as there is no native window to
    // hand it.
    given_shown = static_cast<bool>(shown);
    if (!(icon ? run_with_icon_ok : run_without_icon_ok)) {
      return Error(ErrorKind::kSystem, icon ? "ícone ruim" : "laço falhou");
    }
    if (while_open) while_open(*this);
    return Status();
  }

  static inline FakeWindow* current_ = nullptr;
  // Defined below the class: its functions call members of the complete type.
  static const WindowModule kModule;
};

// The initializer of a static member is in class scope, which lets these lambdas call the private
// create and run.
constexpr WindowModule FakeWindow::kModule{
    .api_version = VELMORA_WINDOW_API_VERSION,
    .start = [] { return Status(); },
    .init = [] { return Status(); },
    .create = [](const WindowParams& params) { return current_->create(params); },
    .run = [](const std::optional<fs::path>& icon,
              const WindowShown& shown) { return current_->run(icon, shown); },
    .close = [] { current_->closed = true; },
};

class WindowStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("velmora_window_start_" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run under the same name could otherwise supply an icon that the test
    // did not add.
    fs::remove_all(base_);
    fs::create_directories(base_);
    Folders f;
    f.base_dir = base_;
    set_folders(f);
    WEBVIEW_WINDOW = false;
    INTERRUPTED = false;
    // With the flag down, the browser fallback returns at once instead of waiting; tests of that
    // wait raise it themselves.
    SERVIDOR_RODANDO = false;
  }
  void TearDown() override {
    fs::remove_all(base_);
    INTERRUPTED = false;
    SERVIDOR_RODANDO = false;
  }

  void AddIcon(const std::string& name) { std::ofstream(base_ / name) << "icon"; }

  // Runs the window start and gives what it printed; `end` takes how it ended.
  std::string Start(WindowEnd* end = nullptr) {
    ::testing::internal::CaptureStdout();
    WindowEnd ended = iniciar_navegador_embutido(window_->module(), [this](const std::string& url) {
      browser_urls_.push_back(url);
      return true;
    });
    if (end) *end = ended;
    return ::testing::internal::GetCapturedStdout();
  }

  fs::path base_;
  std::unique_ptr<FakeWindow> window_ = std::make_unique<FakeWindow>();
  std::vector<std::string> browser_urls_;
};

TEST_F(WindowStartTest, CreatesTheWindowWithItsParametersAndRunsItWithTheIcon) {
  AddIcon("icon.png");
  std::string out = Start();
  ASSERT_TRUE(window_->created);
  EXPECT_EQ("Velmora", window_->created->title);
  EXPECT_EQ("http://127.0.0.1:5000", window_->created->url);
  EXPECT_EQ(1200, window_->created->width);
  EXPECT_EQ(800, window_->created->height);
  EXPECT_EQ(800, window_->created->min_width);
  EXPECT_EQ(600, window_->created->min_height);
  EXPECT_TRUE(WEBVIEW_WINDOW);
  EXPECT_EQ(std::vector<std::string>{"icon.png"}, window_->runs);
  EXPECT_TRUE(window_->given_shown);  // for the Windows icon step, on the window once it is there
  EXPECT_EQ(
      "🚀 Iniciando navegador embutido...\n"
      "📎 Ícone alternativo encontrado: " +
          (base_ / "icon.png").string() +
          "\n"
          "✅ Ícone configurado pela inicialização do webview\n",
      out);
  EXPECT_TRUE(browser_urls_.empty());
}

// Each way the window can fail, and what the start does about it.
TEST_F(WindowStartTest, FailuresRetryWithoutTheIconOrFallBackToTheBrowser) {
  struct Case {
    const char* name;
    bool icon;
    bool create_ok, run_with_icon_ok, run_without_icon_ok;
    std::vector<std::string> runs;
    std::vector<std::string> lines;  // expected in this order, after the lookup line
    bool browser;
  } cases[] = {
      {"icon refused",
       true,
       true,
       false,
       true,
       {"icon.ico", "-"},
       {"⚠️  Tentativa de ícone falhou: ícone ruim\n"},
       false},
      {"icon refused, then the loop",
       true,
       true,
       false,
       false,
       {"icon.ico", "-"},
       {"⚠️  Tentativa de ícone falhou: ícone ruim\n",
        "❌ Erro ao iniciar navegador embutido: laço falhou\n",
        "🌐 Abrindo em navegador padrão...\n"},
       true},
      {"no icon, loop fails",
       false,
       true,
       true,
       false,
       {"-"},
       {"❌ Erro ao iniciar navegador embutido: laço falhou\n",
        "🌐 Abrindo em navegador padrão...\n"},
       true},
      {"no window",
       true,
       false,
       true,
       true,
       {},
       {"❌ Erro ao iniciar navegador embutido: sem janela\n", "🌐 Abrindo em navegador padrão...\n"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the icon of the case before, or "no icon, loop fails" would find one.
    fs::remove(base_ / "icon.ico");
    if (c.icon) AddIcon("icon.ico");
    window_ = std::make_unique<FakeWindow>();
    window_->create_ok = c.create_ok;
    window_->run_with_icon_ok = c.run_with_icon_ok;
    window_->run_without_icon_ok = c.run_without_icon_ok;
    browser_urls_.clear();
    // A successful create leaves this true, which would spoil the "no window" case.
    WEBVIEW_WINDOW = false;

    std::string out = Start();
    EXPECT_EQ(c.runs, window_->runs);
    // Each search starts after the last line found, which enforces the order; a missing line
    // leaves the position alone, so later lines are still checked.
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      std::size_t found = out.find(line, at);
      EXPECT_NE(std::string::npos, found) << "missing or out of order: " << line << "in:\n" << out;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(std::string::npos, out.find("✅ Ícone configurado")) << out;
    // The flag follows create alone: it stays true even when the loop then fails and the browser
    // opens.
    EXPECT_EQ(c.create_ok, WEBVIEW_WINDOW.load());
    EXPECT_EQ(
        c.browser ? std::vector<std::string>{"http://127.0.0.1:5000"} : std::vector<std::string>{},
        browser_urls_);
  }
}

// The wait looks at the flag about once a second, so a flag lowered after 1.5 seconds is noticed
// at about 2.
TEST_F(WindowStartTest, BrowserFallbackReturnsOnlyOnceTheRunningFlagIsDown) {
  window_->create_ok = false;
  SERVIDOR_RODANDO = true;
  std::thread server([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    SERVIDOR_RODANDO = false;
  });
  Start();
  // Checked before the join: afterwards the flag would be down however early Start had returned.
  EXPECT_FALSE(SERVIDOR_RODANDO);
  server.join();
}

TEST_F(WindowStartTest, ConsoleInterruptWhileTheWindowIsOpenClosesItWithoutTheIconLine) {
  AddIcon("icon.ico");
  window_->while_open = [](FakeWindow& window) {
    INTERRUPTED = true;
    // Waits up to 50 times 20 ms, one second, while the watcher looks for the interrupt every 100
    // ms; the limit keeps a missing close from hanging the test.
    for (int i = 0; i < 50 && !window.closed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  WindowEnd end = WindowEnd::kClosed;
  std::string out = Start(&end);
  EXPECT_TRUE(window_->closed);
  EXPECT_EQ(end, WindowEnd::kInterrupted);
  // That line is for a window the user closed.
  EXPECT_EQ(out.find("✅ Ícone configurado"), std::string::npos) << out;
}

TEST_F(WindowStartTest, ConsoleInterruptEndsTheBrowserFallbackWaitQuietly) {
  window_->create_ok = false;
  SERVIDOR_RODANDO = true;
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    INTERRUPTED = true;
  });
  WindowEnd end = WindowEnd::kClosed;
  Start(&end);
  user.join();
  // An interrupt during the browser wait still counts as the fallback, since no window was open;
  // the running flag, still up, shows that the interrupt ended the wait.
  EXPECT_EQ(end, WindowEnd::kFallback);
  EXPECT_TRUE(SERVIDOR_RODANDO);
}

}  // namespace
}  // namespace velmora::host
