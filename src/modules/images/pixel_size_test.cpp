/*
 * Runs scaled_size over a table of sizes on both sides of the bound, including sides that truncate
 * to 0.
 */
#include "modules/images/pixel_size.h"

#include <gtest/gtest.h>

namespace velmora::tools {
namespace {

TEST(ScaledSizeTest, FollowsTheSideBoundInDoublePrecision) {
  struct Case {
    PixelSize in;
    std::optional<PixelSize> out;
  };
  // For 5000 x 3333 the factor is 0.6, and 3333 * 0.6 = 1999.8 drops to 1999.
  const Case cases[] = {
      {{3000, 3000}, std::nullopt},   {{100, 2999}, std::nullopt},
      {{3001, 3001}, {{3000, 3000}}}, {{6000, 4000}, {{3000, 2000}}},
      {{4000, 6000}, {{2000, 3000}}}, {{5000, 3333}, {{3000, 1999}}},
      {{4000, 1000}, {{3000, 750}}},  {{4177, 1000}, {{2999, 718}}},
      {{12000, 1}, {{3000, 0}}},      {{1, 12000}, {{0, 3000}}},
  };
  for (const Case& c : cases) {
    const std::optional<PixelSize> got = scaled_size(c.in);
    const std::string name = size_text(c.in);
    ASSERT_EQ(got.has_value(), c.out.has_value()) << name;
    if (got) {
      // Compared as text, so that a failure prints both sizes readably.
      EXPECT_EQ(size_text(*got), size_text(*c.out)) << name;
    }
  }
}

}  // namespace
}  // namespace velmora::tools
