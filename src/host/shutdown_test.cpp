/*
 * Pins the edge of the inactivity limit: a gap of exactly 3600 seconds is allowed, one a
 * millisecond longer is not.
 */
#include "host/shutdown.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

TEST(Inactivity, OnlyAGapStrictlyAboveTheLimitEndsTheProgram) {
  EXPECT_FALSE(inatividade_excedida(1000.0 + 3600.0, 1000.0, 3600.0));
  EXPECT_TRUE(inatividade_excedida(1000.0 + 3600.001, 1000.0, 3600.0));
  EXPECT_FALSE(inatividade_excedida(1000.0, 2000.0, 3600.0));  // clock set back
}

}  // namespace
}  // namespace velmora::host
