/*
 * Checks how decodes share an inflate budget built from two bounds, the bytes of the whole budget
 * and the share of one request. A hold that would pass a bound either throws InflateLimitExceeded
 * or blocks until another decode releases bytes. The two threaded tests keep bytes held on the
 * main thread while a second thread blocks in hold(), then free them and join. The last test
 * covers which request a thread sees as its current one.
 */
#include "tools/inflate_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace velmora::tools {
namespace {

using namespace std::chrono_literals;

TEST(InflateBudgetTest, ADecodeOverTheRequestShareFailsAndReleasesWhatItHeld) {
  InflateBudget budget(1000, 100);
  InflateBudget::Decode decode(budget, nullptr);
  decode.hold(60);
  EXPECT_EQ(budget.held(), 60u);
  // The counter is static and outlives this budget, so the test compares against a reading taken
  // just before the refusal.
  const std::uint64_t refusals = InflateBudget::refusals();
  // 60 + 41 = 101, one byte past the share of 100.
  EXPECT_THROW(decode.hold(41), InflateLimitExceeded);
  EXPECT_EQ(InflateBudget::refusals(), refusals + 1);
  EXPECT_EQ(budget.held(), 0u);
  // A failed decode stays failed: qpdf may push on after it.
  EXPECT_THROW(decode.hold(1), InflateLimitExceeded);
}

TEST(InflateBudgetTest, DecodesWithoutARequestHaveAShareEachAndShareTheWhole) {
  InflateBudget budget(150, 100);
  InflateBudget::Decode first(budget, nullptr);
  InflateBudget::Decode second(budget, nullptr);
  first.hold(100);
  // 100 + 50 fills the whole of 150 exactly, so reaching a bound is still allowed.
  second.hold(50);
  EXPECT_EQ(budget.held(), 150u);
}

TEST(InflateBudgetTest, ADecodeWaitsForAnotherOfItsRequestToEnd) {
  InflateBudget budget(1000, 100);
  InflateBudget::Request request(budget);
  std::optional<InflateBudget::Decode> first;
  first.emplace(budget, &request);
  first->hold(70);

  std::atomic<bool> held{false};
  std::thread second([&] {
    InflateBudget::Decode decode(budget, &request);
    decode.hold(50);
    held = true;
  });
  // 70 + 50 passes the share of 100, so the thread should now be blocked in hold().
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(held);
  // Must come before join(): the thread can go on only once these 70 bytes are released.
  first.reset();
  second.join();
  EXPECT_TRUE(held);
  EXPECT_EQ(budget.held(), 0u);
}

TEST(InflateBudgetTest, WhenEveryOtherDecodeWaitsTheOneAskingGivesWay) {
  // Two decodes of one request each hold part and each want more than is
  // left: waiting for each other would never end, so the second one to ask
  // fails, and the first then gets its bytes.
  InflateBudget budget(1000, 100);
  InflateBudget::Request request(budget);
  InflateBudget::Decode waiting(budget, &request);
  waiting.hold(40);
  std::optional<InflateBudget::Decode> asking;
  asking.emplace(budget, &request);
  asking->hold(40);

  std::atomic<bool> held{false};
  std::thread first([&] {
    waiting.hold(30);
    held = true;
  });
  // Lets the thread start waiting first, because the decode that asks last is the one that fails.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(held);
  EXPECT_THROW(asking->hold(30), InflateLimitExceeded);
  first.join();
  EXPECT_TRUE(held);
  // `asking` lost its 40 when it failed; `waiting` is still alive with 40 + 30.
  EXPECT_EQ(budget.held(), 70u);
}

TEST(InflateBudgetTest, ADecodeAloneOverTheWholeBudgetFailsAtOnce) {
  InflateBudget budget(100, 1000);
  InflateBudget::Decode other(budget, nullptr);
  InflateBudget::Decode decode(budget, nullptr);
  decode.hold(90);
  // `other` holds nothing, so it can release nothing.
  EXPECT_THROW(decode.hold(20), InflateLimitExceeded);
}

TEST(InflateBudgetTest, TheRequestOfAThreadIsTheInnermostScope) {
  InflateBudget budget(100, 100);
  InflateBudget::Request outer(budget);
  InflateBudget::Request inner(budget);
  EXPECT_EQ(InflateBudget::Request::current(), nullptr);
  {
    InflateBudget::Request::Scope a(&outer);
    {
      InflateBudget::Request::Scope b(&inner);
      EXPECT_EQ(InflateBudget::Request::current(), &inner);
    }
    EXPECT_EQ(InflateBudget::Request::current(), &outer);
  }
  EXPECT_EQ(InflateBudget::Request::current(), nullptr);
}

}  // namespace
}  // namespace velmora::tools
