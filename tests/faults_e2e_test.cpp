// Faults around the installed program: a kill while the settings file is
// being written, and another program already on port 5000. The faults of
// its routes and tools are in routes/faults_test.cpp.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "program.h"
#include "reliability/tool_checks.h"

namespace velmora::testing {
namespace {

using namespace reliability;

TEST(Faults, SettingsFileKilledWhileBeingWrittenIsTheOldOrTheNewNeverAMix) {
  TempFolder appdata;
  TempFolder folders;
  const fs::path config = appdata.path() / "QuilletCreator" / "output_config.json";
  fs::create_directories(config.parent_path());
  // A large key of another program's makes every write take a while.
  const std::string large(30 << 20, 'k');
  {
    nlohmann::ordered_json start = {{"outra_chave", large},
                                    {"output_dir", (folders.path() / "inicio").string()}};
    write_file(config, start.dump(2));
  }
  ProgramOptions options;
  options.env["APPDATA"] = appdata.path().string();

  // How long one set takes, as the base of the moments to kill at.
  std::chrono::milliseconds set_time{};
  {
    Program program(options);
    Browser browser;
    ASSERT_TRUE(browser.sign_in());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(browser.set_output_folder(folders.path() / "medida"));
    set_time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  }
  std::string before = (folders.path() / "medida").string();
  int seen_new = 0;
  // Kills from the start of the write to past its measured end; where a
  // loaded machine makes the writes slower than measured, later and later
  // until one has finished.
  for (int attempt = 0; attempt < 8 || (seen_new == 0 && attempt < 24); ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const std::string next = (folders.path() / ("pasta" + std::to_string(attempt))).string();
    Program program(options);
    Browser browser;
    ASSERT_TRUE(browser.sign_in());
    std::thread set([&] {
      try {
        browser.post_form("/config/salvar", {{"pasta", next}});
      } catch (const std::exception&) {
        // The program was killed before it answered.
      }
    });
    std::this_thread::sleep_for(set_time * attempt / 6);
    kill(program.pid(), SIGKILL);
    set.join();
    program.wait_exit(10s);

    const nlohmann::ordered_json after =
        nlohmann::ordered_json::parse(read_file(config), nullptr, false);
    ASSERT_TRUE(after.is_object()) << "the settings file is not whole JSON";
    EXPECT_EQ(after.value("outra_chave", std::string()).size(), large.size());
    const std::string now = after.value("output_dir", std::string());
    EXPECT_TRUE(now == before || now == next) << now;
    seen_new += now == next;
    before = now;
  }
  // The kills fell both before and after writes finished.
  EXPECT_GT(seen_new, 0);
  EXPECT_LT(seen_new, 8);
}

TEST(Faults, PortHeldByAnotherProgramOnEveryAddressIsAFailedStartThatNeverTalksToIt) {
  // The harness's lock on the port is held by a first program, which is
  // killed to leave the port to a foreign listener on the wildcard address.
  Program first;
  kill(first.pid(), SIGKILL);
  first.wait_exit(10s);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5000);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << errno;
  ASSERT_EQ(listen(listener, 16), 0);
  std::atomic<int> accepted{0};
  std::atomic<bool> done{false};
  std::thread foreign([&] {
    while (!done) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int client = accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      ++accepted;
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\noutro programa";
      (void)!write(client, answer.data(), answer.size());
      close(client);
    }
  });

  ProgramOptions options;
  options.wait_ready = false;
  Program second(options);
  ASSERT_TRUE(second.wait_for("Pressione Enter para fechar...", 20s)) << second.console();
  second.close_stdin();
  auto status = second.wait_exit(20s);
  ASSERT_TRUE(status) << second.console();
  EXPECT_EQ(*status, 0);
  EXPECT_NE(second.console().find("❌ Erro ao iniciar servidor: não foi possível usar a porta "
                                  "5000: outro programa já usa a porta 5000; feche-o e abra o "
                                  "Velmora de novo ("),
            std::string::npos)
      << second.console();
  // Neither the probe nor a browser ever reached the other program.
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(second.browser_log(), "");
  // The other program still has the port to itself.
  const std::string answer =
      raw_exchange(second, "GET / HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n", 5s);
  EXPECT_NE(answer.find("outro programa"), std::string::npos) << answer;
  done = true;
  foreign.join();
  close(listener);
}

}  // namespace
}  // namespace velmora::testing
