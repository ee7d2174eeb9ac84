#include "host/work_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/crypto.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// One split in some thousands drew the name of an archive still waiting for
// the sweep, and its archive could not be made.
TEST(WorkFilesTest, ANameThatAnEarlierResultHasIsDrawnAgain) {
  const fs::path folder = fs::temp_directory_path() / ("work_files_" + random_hex_token(8));
  fs::create_directories(folder);
  std::ofstream(folder / "paginas_doc_aaaaaaaa.zip") << "PK";
  std::ofstream(folder / "paginas_doc_bbbbbbbb.zip") << "PK";
  std::vector<std::string> tokens = {"aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd"};
  std::size_t drawn = 0;
  EXPECT_EQ(unused_work_name(folder, "paginas_doc_", ".zip", [&] { return tokens.at(drawn++); }),
            "paginas_doc_cccccccc.zip");
  EXPECT_EQ(drawn, 3u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::host
