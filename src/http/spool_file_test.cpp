#include "http/spool_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/crypto.h"
#include "platform/error_text.h"

namespace velmora::http {
namespace {

namespace fs = std::filesystem;

class SpoolFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("spool_file_test_" + random_hex_token(8));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::size_t files() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }
  static std::string content(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path folder_;
};

// Each saved name is a file of its own that outlives the spool file; the
// spool's own name goes with it, empty uploads included.
TEST_F(SpoolFileTest, SavedNamesOutliveTheSpoolWhichLeavesNothingBehind) {
  for (const std::string& data : {std::string("%PDF-1.7 conteúdo"), std::string()}) {
    SCOPED_TRACE(data.size());
    {
      SpoolFile spool(folder_);
      ASSERT_TRUE(spool.append(data.data(), data.size()));
      spool.finish();
      EXPECT_EQ(spool.measure().value(), data.size());
      EXPECT_EQ(spool.read_all().value(), data);
      ASSERT_TRUE(spool.save_as(folder_ / "primeiro.pdf"));
      // The merge may save one upload twice.
      ASSERT_TRUE(spool.save_as(folder_ / "segundo.pdf"));
      EXPECT_EQ(spool.read_all().value(), data);
    }
    EXPECT_EQ(content(folder_ / "primeiro.pdf"), data);
    EXPECT_EQ(content(folder_ / "segundo.pdf"), data);
    EXPECT_EQ(files(), 2u);
    fs::remove(folder_ / "primeiro.pdf");
    fs::remove(folder_ / "segundo.pdf");
  }
}

TEST_F(SpoolFileTest, AFileThatCannotBeMadeFailsInTheSystemsOwnWords) {
  // A spool folder that is not there: the file cannot be made.
  SpoolFile spool(folder_ / "falta");
  Status appended = spool.append("%PDF", 4);
  ASSERT_FALSE(appended);
  EXPECT_TRUE(appended.error().code());
  EXPECT_EQ(appended.error().text(), "arquivo temporário: " + error_text(appended.error().code()));

  // After finish() nothing more is taken.
  SpoolFile finished(folder_);
  ASSERT_TRUE(finished.append("%PDF", 4));
  finished.finish();
  EXPECT_EQ(finished.append("x", 1).error().text(), "upload já encerrado");
}

}  // namespace
}  // namespace velmora::http
