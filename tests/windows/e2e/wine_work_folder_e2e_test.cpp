// The user's documents on a Windows machine: an upload is spooled into the
// work folder, delete-on-close, and nothing of it stays behind when the
// program ends during it.
#include <gtest/gtest.h>

#include <thread>

#include "program.h"
#include "reliability/tool_checks.h"
#include "wine_support.h"

namespace velmora::testing {
namespace {

using reliability::spool_files;

TEST(WindowsWorkFolder, AnUploadCutByEncerrarLeavesNoFileInTempOrTheWorkFolder) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in()) << program.console();
  const std::string head =
      "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"contrato.pdf\"\r\n"
      "Content-Type: application/pdf\r\n\r\n";
  reliability::RawConnection upload(program);
  ASSERT_TRUE(upload.send_text(
      "POST /proteger HTTP/1.1\r\nHost: 127.0.0.1:5000\r\nCookie: velmora_session=" +
      browser.cookie + "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " +
      std::to_string(head.size() + (4 << 20)) + "\r\n\r\n" + head + "%PDF-1.7 " +
      std::string(256 << 10, 'x')));
  for (int i = 0; i < 250 && spool_files(program.upload_folder()).empty(); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(spool_files(program.upload_folder()).size(), 1u)
      << ::testing::PrintToString(list_names(program.upload_folder()));

  EXPECT_EQ(Browser().get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(30s).value_or(-1), 0) << program.console();
  // %TEMP% holds the work folder, and that nothing.
  EXPECT_EQ(list_names(program.upload_folder()), std::vector<std::string>{});
  EXPECT_EQ(list_names(program.tmpdir()), std::vector<std::string>{"quillet_temp"});
}

}  // namespace
}  // namespace velmora::testing
