#include "web/connectivity_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::web {
namespace {

using namespace std::chrono;
using Clock = steady_clock;

// A network check that holds until the test lets it go, as a name look-up
// holds with the resolver black-holed, and then gives `online`.
class HeldCheck {
 public:
  ConnectivityProbe::Check check() {
    return [this](milliseconds) {
      ++running_;
      bool answer;
      {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return released; });
        answer = online;
      }
      // The last touch of this object: the test may end once it sees 0.
      --running_;
      return answer;
    };
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released = true;
    }
    released_.notify_all();
  }
  int running() const { return running_; }

  bool released = false;  // guarded by mutex_
  bool online = true;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::atomic<int> running_{0};
};

TEST(ConnectivityProbe, ACheckThatNeverEndsHoldsNoCallerPastTheLimitAndNeverPilesUp) {
  HeldCheck held;
  ConnectivityProbe probe(held.check(), 300ms);
  const auto start = Clock::now();
  std::vector<std::thread> callers;
  std::atomic<int> online{0};
  for (int i = 0; i < 24; ++i) {
    callers.emplace_back([&] { online += probe.ask(); });
  }
  for (auto& t : callers) t.join();
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(online, 0);
  EXPECT_EQ(probe.checks_started(), 1);
  // Past its limit, the check that still runs answers new callers at once,
  // and no second one starts beside it.
  const auto later = Clock::now();
  EXPECT_FALSE(probe.ask());
  EXPECT_LT(Clock::now() - later, 100ms);
  EXPECT_EQ(probe.checks_started(), 1);
  EXPECT_EQ(held.running(), 1);
  // Once it ends, the next caller starts a new check and gets its answer.
  held.release();
  while (held.running() > 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(probe.ask());
  EXPECT_EQ(probe.checks_started(), 2);
}

TEST(ConnectivityProbe, CallersMeetingOneCheckShareItsAnswer) {
  std::atomic<int> checks{0};
  ConnectivityProbe probe(
      [&](milliseconds) {
        ++checks;
        std::this_thread::sleep_for(100ms);
        return true;
      },
      2s);
  std::vector<std::thread> callers;
  std::atomic<int> online{0};
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { online += probe.ask(); });
  for (auto& t : callers) t.join();
  EXPECT_EQ(online, 8);
  EXPECT_EQ(checks, 1);
  // A caller after the answer asks the network again.
  EXPECT_TRUE(probe.ask());
  EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace velmora::web
