// The status route /status while the name look-up never answers, watched
// from the installed program's threads; the status routes themselves are in
// routes/status_test.cpp.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "program.h"

namespace velmora::testing {
namespace {

using nlohmann::json;

// The program's threads, from /proc.
int threads_of(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// A name server on this network's loopback that reads every question and
// answers none, and a mount namespace whose /etc/resolv.conf names it, for
// the programs started from here on. Skips the test where either cannot be
// had (not root, no private network, port 53 taken).
class BlackHoledResolver {
 public:
  BlackHoledResolver() {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
      return;
    }
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    write_file(folder_.path() / "resolv.conf", "nameserver 127.0.0.1\n");
    mounted_ = mount((folder_.path() / "resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND,
                     nullptr) == 0;
  }
  ~BlackHoledResolver() {
    if (mounted_) umount2("/etc/resolv.conf", MNT_DETACH);
    if (fd_ >= 0) close(fd_);
  }
  bool ready() const { return mounted_; }

 private:
  TempFolder folder_;
  int fd_ = -1;
  bool mounted_ = false;
};

// The look-up then takes about 10 s, and it held each /status for as long:
// 24 polling pages delayed a normal request by 18 s.
TEST(Status, ANameLookUpThatNeverAnswersHoldsNoRequestPastTheProbesLimit) {
  BlackHoledResolver resolver;
  if (!resolver.ready()) GTEST_SKIP() << "needs root in a network namespace of its own";
  Program program;
  const int threads_before = threads_of(program.pid());
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pages;
  std::atomic<int> offline{0};
  std::atomic<long long> slowest_ms{0};
  for (int i = 0; i < 24; ++i) {
    pages.emplace_back([&] {
      Browser page;
      const auto asked = std::chrono::steady_clock::now();
      Answer a = page.get("/status");
      const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - asked)
                               .count();
      for (long long seen = slowest_ms; ms > seen && !slowest_ms.compare_exchange_weak(seen, ms);) {
      }
      offline += a.status == 200 && json::parse(a.body) == json({{"online", false}});
    });
  }
  std::this_thread::sleep_for(200ms);
  Browser user;
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(user.get("/keepalive").status, 200);
  const auto normal = std::chrono::steady_clock::now() - asked;
  for (auto& page : pages) page.join();
  EXPECT_EQ(offline, 24);
  EXPECT_LT(slowest_ms, 4500);
  // With as many workers as pages the user's request never waits; with
  // fewer, no longer than one probe.
  EXPECT_LT(normal, 3500ms);
  // The look-up still hangs: more calls answer at once, and no thread is
  // added for each.
  ASSERT_LT(std::chrono::steady_clock::now() - start, 8s);
  for (int i = 0; i < 10; ++i) {
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(json::parse(user.get("/status").body), json({{"online", false}}));
    EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms);
  }
  EXPECT_LE(threads_of(program.pid()), threads_before + 2);
}

}  // namespace
}  // namespace velmora::testing
