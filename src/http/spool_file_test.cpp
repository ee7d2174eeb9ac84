#include "http/spool_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/crypto.h"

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
      spool.append(data.data(), data.size());
      spool.finish();
      EXPECT_EQ(spool.measure(), data.size());
      EXPECT_EQ(spool.read_all(), data);
      spool.save_as(folder_ / "primeiro.pdf");
      spool.save_as(folder_ / "segundo.pdf");  // the merge may save one upload twice
      EXPECT_EQ(spool.read_all(), data);
    }
    EXPECT_EQ(content(folder_ / "primeiro.pdf"), data);
    EXPECT_EQ(content(folder_ / "segundo.pdf"), data);
    EXPECT_EQ(files(), 2u);
    fs::remove(folder_ / "primeiro.pdf");
    fs::remove(folder_ / "segundo.pdf");
  }
}

}  // namespace
}  // namespace velmora::http
