#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/test_base_dir.h"
#include "host/windows_integration.h"
#include "util/paths.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 16 x 16 icon file of one 32-bit image, all of one colour.
std::string tiny_ico() {
  auto put16 = [](std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
  };
  auto put32 = [&](std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
  };
  std::string image;
  put32(image, 40);  // BITMAPINFOHEADER
  put32(image, 16);  // width
  put32(image, 32);  // height: the colour rows and the mask's
  put16(image, 1);   // planes
  put16(image, 32);  // bits per pixel
  for (int i = 0; i < 6; ++i) put32(image, 0);
  for (int i = 0; i < 16 * 16; ++i) put32(image, 0xff1f6b73);
  image.append(16 * 4, '\0');  // the mask: every pixel shown
  std::string file;
  put16(file, 0);  // ICONDIR
  put16(file, 1);
  put16(file, 1);
  file += static_cast<char>(16);  // ICONDIRENTRY
  file += static_cast<char>(16);
  file += '\0';
  file += '\0';
  put16(file, 1);
  put16(file, 32);
  put32(file, static_cast<std::uint32_t>(image.size()));
  put32(file, 6 + 16);
  return file + image;
}

// A top-level window of the test's own, on a thread of its own that serves
// its messages, or that hangs (serves nothing) until release().
class TestWindow {
 public:
  explicit TestWindow(bool hung) : hung_(hung), thread_([this] { Serve(); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return window_ != nullptr; });
  }
  ~TestWindow() {
    release();
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }

  HWND handle() const { return window_; }
  void release() {
    std::lock_guard lock(mutex_);
    hung_ = false;
    changed_.notify_all();
  }
  // The WM_SETICON messages received: the size argument and the icon.
  std::vector<std::pair<WPARAM, LPARAM>> icons() {
    std::lock_guard lock(mutex_);
    return icons_;
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_SETICON && self != nullptr) {
      std::lock_guard lock(self->mutex_);
      self->icons_.emplace_back(wparam, lparam);
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void Serve() {
    WNDCLASSW type{};
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"VelmoraIconStepTest";
    RegisterClassW(&type);  // fails harmlessly once the class exists
    HWND window = CreateWindowExW(0, type.lpszClassName, L"teste", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  0, 0, 200, 100, nullptr, nullptr, type.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::unique_lock lock(mutex_);
      window_ = window;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !hung_; });
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

  std::mutex mutex_;  // guards window_, hung_, icons_
  std::condition_variable changed_;
  HWND window_ = nullptr;
  bool hung_;
  std::vector<std::pair<WPARAM, LPARAM>> icons_;
  std::thread thread_;
};

class IconStepTest : public testing::BaseDirTest {
 protected:
  // The icon step on `window`, with what it printed.
  std::pair<bool, std::string> Step(HWND window) {
    ::testing::internal::CaptureStdout();
    bool set = definir_icone_windows(window);
    return {set, ::testing::internal::GetCapturedStdout()};
  }
};

TEST_F(IconStepTest, SetsTheIconOnTheWindowItIsGiven) {
  Put("icon.ico", tiny_ico());
  TestWindow window(false);
  auto [set, out] = Step(window.handle());
  EXPECT_TRUE(set);
  EXPECT_NE(out.find("✅ Ícone Windows definido: " + path_to_utf8(base_ / "icon.ico") + "\n"),
            std::string::npos)
      << out;
  auto icons = window.icons();
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0].first, static_cast<WPARAM>(ICON_SMALL));
  EXPECT_EQ(icons[1].first, static_cast<WPARAM>(ICON_BIG));
  EXPECT_NE(icons[0].second, 0);
  EXPECT_EQ(icons[0].second, icons[1].second);
  EXPECT_EQ(GetClassLongPtrW(window.handle(), GCLP_HICON), static_cast<ULONG_PTR>(icons[0].second));
}

TEST_F(IconStepTest, NeedsAnIcoFileThatLoads) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* line;
  } cases[] = {
      {"icon.png", "\x89PNG\r\n\x1a\n", "⚠️  Ícone .ico não encontrado para Windows\n"},
      {"icon.ico", "não é um ícone", "⚠️  Falha ao carregar ícone\n"},
  };
  TestWindow window(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_);
    fs::create_directories(base_);
    Put(c.name, c.bytes);
    auto [set, out] = Step(window.handle());
    EXPECT_FALSE(set);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
  EXPECT_TRUE(window.icons().empty());
}

// The window may be another program's, the browser's, and hang: the start
// must go on all the same.
TEST_F(IconStepTest, AHungWindowDoesNotHoldUpTheStart) {
  Put("icon.ico", tiny_ico());
  TestWindow window(true);
  std::mutex mutex;
  std::condition_variable done;
  std::optional<bool> set;  // guarded by mutex
  std::thread step([&] {
    bool result = definir_icone_windows(window.handle());
    std::lock_guard lock(mutex);
    set = result;
    done.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    // Far longer than the step may wait: a step that waits for the window
    // would wait until it is released below.
    EXPECT_TRUE(done.wait_for(lock, 30s, [&] { return set.has_value(); }))
        << "the icon step waits for a hung window";
  }
  window.release();
  step.join();
  EXPECT_EQ(set, true);
}

}  // namespace
}  // namespace velmora::host
