// That nothing of an upload stays behind when the program ends while it
// arrives; where it lies meanwhile is in routes/work_folder_test.cpp.
#include <gtest/gtest.h>

#include <thread>

#include "program.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;

TEST(WorkFolder, EndingTheProgramDuringAnUploadLeavesNothingOfIt) {
  TempFolder world;
  ProgramOptions options;
  options.env["TMPDIR"] = world.path().string();
  Program program(options);
  const fs::path work_folder = world.path() / "quillet_temp";
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  UnfinishedUpload upload(program, browser, 4 << 20, 256 << 10);
  ASSERT_TRUE(within(5s, [&] { return spool_files(work_folder).size() == 1; }));

  EXPECT_EQ(Browser().get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(20s).value_or(-1), 0) << program.console();
  EXPECT_EQ(list_names(work_folder), std::vector<std::string>{});
  EXPECT_EQ(list_names(world.path()), std::vector<std::string>{"quillet_temp"});
}

}  // namespace
}  // namespace velmora::testing
