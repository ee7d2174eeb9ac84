/*
 * Checks on real files that a rename takes a free name, leaves both files alone when the name is
 * taken, and lets one of many concurrent callers win. Each test works in a temporary folder of its
 * own, made in SetUp and removed with its contents in TearDown.
 */
#include "platform/rename_no_replace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto.h"
#include "platform/error_text.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class RenameNoReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random part keeps test runs that overlap out of each other's folders.
    dir_ = fs::temp_directory_path() / ("velmora_rename_" + random_hex_token(8));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Put(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is written before
    // the file is renamed.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(RenameNoReplaceTest, TakesAFreeNameAndNeverAnExistingOne) {
  fs::path from = Put("a.part", "novo");
  Put("taken.pdf", "antigo");
  EXPECT_EQ(rename_no_replace(from, dir_ / "taken.pdf").value(), false);
  EXPECT_EQ(Read(dir_ / "taken.pdf"), "antigo");
  EXPECT_EQ(Read(from), "novo");

  EXPECT_EQ(rename_no_replace(from, dir_ / "free.pdf").value(), true);
  EXPECT_EQ(Read(dir_ / "free.pdf"), "novo");
  EXPECT_FALSE(fs::exists(from));

  Result<bool> missing = rename_no_replace(dir_ / "missing.part", dir_ / "other.pdf");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().code());
  // Comparing with a file_failure built from the same code checks both paths and their order
  // without fixing the system's wording.
  EXPECT_EQ(missing.error().text(),
            file_failure(missing.error().code(), dir_ / "missing.part", dir_ / "other.pdf").text());
}

TEST_F(RenameNoReplaceTest, OfManyRacingForOneNameExactlyOneGetsIt) {
  constexpr int kRacers = 16;
  std::vector<fs::path> sources;
  for (int i = 0; i < kRacers; ++i)
    sources.push_back(Put(std::to_string(i) + ".part", std::to_string(i)));
  std::atomic<int> winners{0};
  {
    // The inner block's end destroys the vector, which joins every jthread, so the counts below
    // see finished renames.
    std::vector<std::jthread> racers;
    for (const fs::path& source : sources) {
      racers.emplace_back([&, source] {
        if (rename_no_replace(source, dir_ / "copy.pdf").value()) ++winners;
      });
    }
  }
  EXPECT_EQ(winners, 1);
  int left = 0;
  // Each loser keeps its source: with 16 racers, 15 files remain.
  for (const fs::path& source : sources) left += fs::exists(source);
  EXPECT_EQ(left, kRacers - 1);
}

}  // namespace
}  // namespace velmora
