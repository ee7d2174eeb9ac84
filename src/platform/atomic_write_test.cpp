/*
 * Checks that a write either replaces the target whole or leaves it as it was, with no temporary
 * behind. Each test starts from a fresh folder that holds one file with the old text, passes a
 * writer to atomic_write, then looks at the target's content and at what is left in the folder.
 */
#include "platform/atomic_write.h"
#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora {
namespace {

namespace fs = std::filesystem;

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so that tests do not meet in one folder; the removal clears
    // what a broken-off run left.
    folder_ = fs::path(::testing::TempDir()) /
              ("atomic_write_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    target_ = folder_ / "alvo.txt";
    ASSERT_TRUE(write_file(target_, "antigo"));
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Counts the entries of the test's folder: 1 means that the target alone is left.
  std::size_t files() {
    return std::distance(fs::directory_iterator(folder_), fs::directory_iterator());
  }

  fs::path folder_;
  fs::path target_;
};

TEST_F(AtomicWriteTest, ReplacesTheTargetAndLeavesNoTemporary) {
  fs::path seen;
  EXPECT_TRUE(atomic_write(target_, [&](const fs::path& temporary) -> Status {
                seen = temporary;
                EXPECT_TRUE(write_file(temporary, "novo"));
                // The temporary is complete by now, yet the target still reads as before: the
                // rename waits until the writer has returned.
                EXPECT_EQ(read(target_), "antigo");
                return {};
              }).ok());
  EXPECT_EQ(seen.filename(), "alvo.txt.part");
  EXPECT_EQ(read(target_), "novo");
  EXPECT_EQ(files(), 1u);
}

TEST_F(AtomicWriteTest, AWriteThatFailsOrThrowsLeavesTheOldFileAndNoTemporary) {
  Status failed = atomic_write(
      target_,
      [&](const fs::path& temporary) -> Status {
        // The temporary must exist before the failure; otherwise the count of 1 below would not
        // show that it was removed.
        EXPECT_TRUE(write_file(temporary, "meio"));
        return Error(ErrorKind::kSystem, "falhou");
      },
      folder_ / "proprio.tmp");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "falhou");
  EXPECT_EQ(read(target_), "antigo");
  EXPECT_EQ(files(), 1u);

  // An exception skips atomic_write's own returns, so only the guard's destructor can remove the
  // temporary here.
  EXPECT_THROW(static_cast<void>(atomic_write(
                   target_,
                   [&](const fs::path& temporary) -> Status {
                     EXPECT_TRUE(write_file(temporary, "meio"));
                     throw std::runtime_error("falhou");
                   },
                   folder_ / "proprio.tmp")),
               std::runtime_error);
  EXPECT_EQ(read(target_), "antigo");
  EXPECT_EQ(files(), 1u);
}

TEST_F(AtomicWriteTest, AFailedRenameIsReturnedAndTheTemporaryRemoved) {
  // A folder in the target's place cannot be replaced by a file.
  const fs::path folder_target = folder_ / "pasta";
  fs::create_directories(folder_target / "dentro");
  Status failed = atomic_write(folder_target, [&](const fs::path& temporary) -> Status {
    EXPECT_TRUE(write_file(temporary, "novo"));
    return {};
  });
  ASSERT_FALSE(failed.ok());
  // The message ends with the target's path, not the temporary's, which the caller never chose.
  EXPECT_TRUE(failed.error().text().ends_with(": '" + folder_target.string() + "'"))
      << failed.error().text();
  EXPECT_FALSE(fs::exists(folder_ / "pasta.part"));
  EXPECT_TRUE(fs::is_directory(folder_target));
}

TEST_F(AtomicWriteTest, WriteFileSaysWhyItFailed) {
  // The folder "falta" is never made and opening a file creates no folders, so write_file fails at
  // the open, before any byte is written.
  Status written = write_file(folder_ / "falta" / "x", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), std::errc::permission_denied);
  EXPECT_EQ(written.error().text(), file_failure(std::make_error_code(std::errc::permission_denied),
                                                 folder_ / "falta" / "x")
                                        .text());
}

}  // namespace
}  // namespace velmora
