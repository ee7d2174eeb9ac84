// Where an upload lies while it arrives, and that nothing of it stays behind
// when its connection is cut.
#include <gtest/gtest.h>

#include "in_process_app.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;

TEST(WorkFolder, AnUploadArrivesInTheWorkFolderAndGoesAtOnceWhenItsConnectionIsCut) {
  InProcessApp program;
  Browser browser(program);
  ASSERT_TRUE(browser.sign_in());
  {
    UnfinishedUpload upload(program, browser, 4 << 20, 256 << 10);
    ASSERT_TRUE(within(5s, [&] { return spool_files(program.upload_folder()).size() == 1; }))
        << program.console();
    const fs::path spooled = program.upload_folder() / spool_files(program.upload_folder())[0];
    ASSERT_TRUE(within(5s, [&] { return fs::file_size(spooled) >= (256u << 10) - 200; }));
    // Nothing of it in the temporary folder itself.
    EXPECT_EQ(list_names(program.tmpdir()), std::vector<std::string>{"quillet_temp"});

    // A sign-out sweeps the work folder, but passes over the upload still arriving.
    Browser other(program);
    other.get("/logout");
    EXPECT_TRUE(fs::exists(spooled));
  }
  // The client went away in the middle of its body.
  EXPECT_TRUE(within(2s, [&] { return spool_files(program.upload_folder()).empty(); }))
      << list_names(program.upload_folder()).size();
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace velmora::testing
