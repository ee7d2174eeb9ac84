/*
 * Checks the order of results, the passing on of a failure and the empty case of the ordered map,
 * mostly with four threads racing over the items.
 */
#include "util/parallel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

// Item 0 sleeps 2500 microseconds and item 49 only 50, so later results tend to wait for earlier
// ones.
TEST(OrderedParallelMap, UsesEveryResultInOrderWhateverOrderTheyAreMadeIn) {
  std::vector<std::size_t> used;
  ordered_parallel_map(
      4, 50,
      [](std::size_t i) {
        // The early items are made last.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (50 - i)));
        return std::to_string(i);
      },
      [&](std::size_t i, const std::string& made) {
        EXPECT_EQ(made, std::to_string(i));
        used.push_back(i);
      });
  ASSERT_EQ(used.size(), 50u);
  for (std::size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i], i);
}

// Item 12 may fail first or never be taken; either way 7 comes out, as results are looked at in
// index order.
TEST(OrderedParallelMap, AFailureIsRethrownAfterTheResultsBeforeIt) {
  std::vector<std::size_t> used;
  try {
    ordered_parallel_map(
        4, 20,
        [](std::size_t i) {
          if (i == 7 || i == 12) throw std::runtime_error(std::to_string(i));
          return i;
        },
        [&](std::size_t, std::size_t made) { used.push_back(made); });
    ADD_FAILURE() << "no failure came through";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "7");
  }
  EXPECT_EQ(used, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
}

// With a count of zero no thread is started.
TEST(OrderedParallelMap, NothingToMakeCallsNothing) {
  ordered_parallel_map(
      4, 0, [](std::size_t) -> int { throw std::logic_error("made"); },
      [](std::size_t, int) { FAIL(); });
}

}  // namespace
}  // namespace velmora
