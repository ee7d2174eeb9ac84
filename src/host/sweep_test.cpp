/*
 * Runs the real sweep on a throwaway folder and checks both its printed text and the files left
 * behind. Holds are taken and released between sweeps to show which names they protect and for how
 * long.
 */
#include "host/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/folders.h"
#include "host/work_files.h"
#include "platform/crypto.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

class SweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps tests running at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("velmora_sweep_" + random_hex_token(8));
    fs::create_directories(folder_);
    Folders f;
    f.upload_folder = folder_;
    // Points UPLOAD_FOLDER at the test's folder; without it the sweep would work elsewhere.
    set_folders(f);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Put(const std::string& name) {
    // The unnamed stream closes at the end of the statement, so the file is written before the
    // sweep sees it.
    std::ofstream(folder_ / name, std::ios::binary) << "x";
    return folder_ / name;
  }
  // The sweep's console output.
  std::string Sweep() {
    ::testing::internal::CaptureStdout();
    limpar_arquivos_temp();
    return ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> Left() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(SweepTest, LeavesTheFilesOfRequestsInProgressAndTheirTemporariesAlone) {
  // Kept behind a pointer so that the test can end this hold midway with reset().
  auto upload = std::make_unique<WorkFileHold>(folder_ / "temp_0011_a.pdf");
  WorkFileHold result(folder_ / "pdfs_juntados_22.pdf");
  Put("temp_0011_a.pdf");
  Put("pdfs_juntados_22.pdf.part");
  Put("pdfs_juntados_2.pdf");  // another request's, done: its name is shorter
  Put("temp_0099_a.pdf");

  // The two removed are pdfs_juntados_2.pdf and temp_0099_a.pdf; the .part file survives through
  // the hold on the name it extends.
  EXPECT_EQ(Sweep(), "🧹 2 arquivos temporários limpos.\n");
  EXPECT_EQ(Left(), (std::vector<std::string>{"pdfs_juntados_22.pdf.part", "temp_0011_a.pdf"}));

  // A moved hold still holds; a released one no longer does.
  WorkFileHold moved = std::move(result);
  upload.reset();
  EXPECT_EQ(Sweep(), "🧹 1 arquivos temporários limpos.\n");
  EXPECT_EQ(Left(), std::vector<std::string>{"pdfs_juntados_22.pdf.part"});
}

TEST_F(SweepTest, ANameHeldTwiceStaysHeldUntilBothHoldsAreGone) {
  auto first = std::make_unique<WorkFileHold>(folder_ / "x.pdf");
  WorkFileHold second(folder_ / "x.pdf");
  Put("x.pdf");
  first.reset();
  // A held file is skipped silently and a count of zero prints nothing, hence the empty output.
  EXPECT_EQ(Sweep(), "");
  EXPECT_EQ(Left(), std::vector<std::string>{"x.pdf"});
}

}  // namespace
}  // namespace velmora::host
