// The default browser started on POSIX systems: what it inherits.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "host/browser.h"
#include "platform/crypto.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The server's sockets are made without close-on-exec and marked a moment
// later; a browser started in between kept the socket, and with it the
// program's port or a client's connection, for as long as it ran.
TEST(BrowserTest, ADescriptorWithoutCloseOnExecDoesNotReachTheBrowser) {
  const int held = ::socket(AF_INET, SOCK_STREAM, 0);  // no SOCK_CLOEXEC
  ASSERT_GE(held, 3);
  ASSERT_EQ(::fcntl(held, F_GETFD) & FD_CLOEXEC, 0);
  const fs::path folder = fs::temp_directory_path() / ("browser_test_" + random_hex_token(8));
  fs::create_directories(folder);
  const fs::path seen = folder / "visto.txt";
  // The stand-in browser says whether it holds the descriptor's number.
  std::ofstream(folder / "xdg-open")
      << "#!/bin/sh\nif [ -e /proc/$$/fd/" << held << " ]; then r=aberto; else r=fechado; fi\n"
      << "echo $r > '" << seen.string() << ".part' && mv '" << seen.string() << ".part' '"
      << seen.string() << "'\n";
  fs::permissions(folder / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const std::string old_path = path ? path : "";
  setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1);

  EXPECT_TRUE(launch_default_browser("http://127.0.0.1:5000").ok());
  for (int i = 0; i < 250 && !fs::exists(seen); ++i) std::this_thread::sleep_for(20ms);
  setenv("PATH", old_path.c_str(), 1);
  ::close(held);
  std::string answer;
  std::ifstream(seen) >> answer;
  EXPECT_EQ(answer, "fechado");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velmora::host
