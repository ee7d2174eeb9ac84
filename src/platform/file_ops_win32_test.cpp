#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "util/paths.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file another program holds open without sharing, as a virus scanner or
// a viewer does, for `hold` (Wine keeps Windows' sharing rules).
class HeldFile {
 public:
  HeldFile(const fs::path& path, std::chrono::milliseconds hold)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)),
        releaser_([this, hold] {
          std::this_thread::sleep_for(hold);
          CloseHandle(handle_);
        }) {}
  // Joining keeps the object alive until the thread has closed the handle, since the thread reads
  // handle_ through this.
  ~HeldFile() { releaser_.join(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  // Declared before releaser_ because members are initialised in this order: the file must be open
  // before the thread that closes it starts.
  HANDLE handle_;
  std::thread releaser_;
};

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora_held_files_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "a.pdf") << "a";
    std::ofstream(dir_ / "b.pdf") << "b";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(HeldFilesTest, RemovalAndReplacementWaitForAFileHeldForAMoment) {
  {
    HeldFile held(dir_ / "a.pdf", 400ms);
    ASSERT_TRUE(held.held());
    EXPECT_TRUE(replace_file(dir_ / "b.pdf", dir_ / "a.pdf"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "b.pdf"));
  HeldFile held(dir_ / "a.pdf", 400ms);
  EXPECT_TRUE(remove_file(dir_ / "a.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "a.pdf"));
}

TEST_F(HeldFilesTest, AFileHeldLongerFailsWithTheSystemsOwnWords) {
  HeldFile held(dir_ / "a.pdf", 1500ms);
  const auto started = std::chrono::steady_clock::now();
  Status removed = remove_file(dir_ / "a.pdf", std::chrono::steady_clock::now() + 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  ASSERT_FALSE(removed);
  const std::error_code ec = removed.error().code();
  EXPECT_TRUE(held_by_another_program(ec));
  // What the C++ library would say comes in the ANSI code page.
  wchar_t expected[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(ec.value()), 0, expected, 256, nullptr);
  while (n > 0 && (expected[n - 1] == L'\r' || expected[n - 1] == L'\n')) --n;
  char utf8[1024];
  int length = WideCharToMultiByte(CP_UTF8, 0, expected, static_cast<int>(n), utf8, sizeof utf8,
                                   nullptr, nullptr);
  EXPECT_EQ(error_text(ec), std::string(utf8, static_cast<std::size_t>(length)));
  EXPECT_EQ(removed.error().text(), error_text(ec) + ": '" + path_to_utf8(dir_ / "a.pdf") + "'");
}

TEST_F(HeldFilesTest, OtherFailuresAreNotWaitedFor) {
  const auto started = std::chrono::steady_clock::now();
  Status removed = remove_file(dir_ / "nenhum.pdf");
  ASSERT_FALSE(removed);
  EXPECT_FALSE(held_by_another_program(removed.error().code()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
}

}  // namespace
}  // namespace velmora
