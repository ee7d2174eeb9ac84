// Where an upload lies while it arrives, and that nothing of it stays behind
// however its request or the program ends.
#include <gtest/gtest.h>

#include <thread>

#include "program.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using reliability::RawConnection;

// The spool files in `folder`.
std::vector<std::string> spool_files(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : list_names(folder)) {
    if (name.starts_with("velmora-spool-")) found.push_back(name);
  }
  return found;
}

bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A signed-in browser's upload to /proteger that announces `declared` bytes
// of PDF and sends only the first `sent`.
class UnfinishedUpload {
 public:
  UnfinishedUpload(const Browser& browser, std::size_t declared, std::size_t sent) {
    const std::string head =
        "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"contrato.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\n";
    const std::string tail = "\r\n--B--\r\n";
    connection_.send_text(
        "POST /proteger HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n"
        "Cookie: velmora_session=" +
        browser.cookie +
        "\r\nContent-Type: multipart/form-data; boundary=B\r\n"
        "Content-Length: " +
        std::to_string(head.size() + declared + tail.size()) + "\r\n\r\n" + head + "%PDF-1.7 " +
        std::string(sent - 9, 'x'));
  }
  RawConnection& connection() { return connection_; }

 private:
  RawConnection connection_;
};

TEST(WorkFolder, AnUploadArrivesInTheWorkFolderAndGoesAtOnceWhenItsConnectionIsCut) {
  Program program;
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  {
    UnfinishedUpload upload(browser, 4 << 20, 256 << 10);
    ASSERT_TRUE(within(5s, [&] { return spool_files(program.upload_folder()).size() == 1; }))
        << program.console();
    const fs::path spooled = program.upload_folder() / spool_files(program.upload_folder())[0];
    ASSERT_TRUE(within(5s, [&] { return fs::file_size(spooled) >= (256u << 10) - 200; }));
    // Nothing of it in the temporary folder itself.
    EXPECT_EQ(list_names(program.tmpdir()), std::vector<std::string>{"quillet_temp"});

    // A sign-out sweeps the work folder, but passes over the upload still arriving.
    Browser other;
    other.get("/logout");
    EXPECT_TRUE(fs::exists(spooled));
  }
  // The client went away in the middle of its body.
  EXPECT_TRUE(within(2s, [&] { return spool_files(program.upload_folder()).empty(); }))
      << list_names(program.upload_folder()).size();
  EXPECT_TRUE(program.running());
}

TEST(WorkFolder, EndingTheProgramDuringAnUploadLeavesNothingOfIt) {
  TempFolder world;
  ProgramOptions options;
  options.env["TMPDIR"] = world.path().string();
  Program program(options);
  const fs::path work_folder = world.path() / "quillet_temp";
  Browser browser;
  ASSERT_TRUE(browser.sign_in());
  UnfinishedUpload upload(browser, 4 << 20, 256 << 10);
  ASSERT_TRUE(within(5s, [&] { return spool_files(work_folder).size() == 1; }));

  EXPECT_EQ(Browser().get("/encerrar").status, 200);
  EXPECT_EQ(program.wait_exit(20s).value_or(-1), 0) << program.console();
  EXPECT_EQ(list_names(work_folder), std::vector<std::string>{});
  EXPECT_EQ(list_names(world.path()), std::vector<std::string>{"quillet_temp"});
}

}  // namespace
}  // namespace velmora::testing
