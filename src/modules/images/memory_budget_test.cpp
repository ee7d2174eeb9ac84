/*
 * Checks that claims block, are capped at the capacity and give everything back, using a second
 * thread for the blocking case.
 */
#include "modules/images/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace velmora::tools {
namespace {

using namespace std::chrono_literals;

TEST(MemoryBudgetTest, AClaimWaitsUntilEnoughIsReleased) {
  MemoryBudget budget(100);
  // The optional lets the test end this claim at a chosen moment, with reset().
  std::optional<MemoryBudget::Claim> first;
  first.emplace(budget, 70);
  EXPECT_EQ(budget.available(), 30u);

  std::atomic<bool> second_started{false};
  std::thread second([&] {
    MemoryBudget::Claim claim(budget, 50);
    second_started = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(second_started);
  first.reset();
  // The second claim ends inside its thread, so after the join all 100 bytes are free again.
  second.join();
  EXPECT_TRUE(second_started);
  EXPECT_EQ(budget.available(), 100u);
}

TEST(MemoryBudgetTest, AClaimOverTheWholeBudgetRunsAlone) {
  MemoryBudget budget(100);
  {
    MemoryBudget::Claim huge(budget, 1000);
    EXPECT_EQ(budget.available(), 0u);
  }
  EXPECT_EQ(budget.available(), 100u);
}

}  // namespace
}  // namespace velmora::tools
