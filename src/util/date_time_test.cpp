/*
 * Pins the exact texts for uptimes and date-times, and which texts the parser takes or refuses.
 */
#include "util/date_time.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono;

TEST(UptimeText, MatchesTheDocumentedExamples) {
  struct Case {
    microseconds elapsed;
    const char* text;
  } cases[] = {
      {microseconds(7250000), "0:00:07.250000"},
      {hours(2) + minutes(3) + seconds(4), "2:03:04"},
      {days(1) + microseconds(1), "1 day, 0:00:00.000001"},
      {days(3) + hours(12), "3 days, 12:00:00"},
      {-seconds(1), "-1 day, 23:59:59"},
      {microseconds(0), "0:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(uptime_text(c.elapsed), c.text) << c.text;
}

TEST(IsoText, LeavesOutZeroMicrosecondsAndRoundTrips) {
  LocalDateTime t = LocalDateTime(local_days(year(2025) / 3 / 14)) + hours(10) + minutes(15);
  EXPECT_EQ(iso_text(t), "2025-03-14T10:15:00");
  EXPECT_EQ(stamp_text(t), "20250314_101500");
  // A small fraction shows that leading zeros survive both ways: 42 is written as .000042 and read
  // back as 42, not 420000.
  LocalDateTime fine = t + microseconds(42);
  EXPECT_EQ(iso_text(fine), "2025-03-14T10:15:00.000042");
  EXPECT_EQ(parse_iso_local(iso_text(fine)), fine);
}

TEST(ParseIsoLocal, RefusesZonesAndGarbage) {
  // The zone cases parse up to the seconds and fail on what is left over; month 13 fails the
  // calendar check, hour 25 the range check, and X stands where T or a space must.
  for (const char* bad : {"", "ontem", "2025-03-14T10:15:00+00:00", "2025-03-14T10:15:00Z",
                          "2025-13-01T00:00:00", "2025-03-14T25:00:00", "2025-03-14X"}) {
    EXPECT_FALSE(parse_iso_local(bad)) << bad;
  }
  EXPECT_TRUE(parse_iso_local("2025-03-14"));
  EXPECT_TRUE(parse_iso_local("2025-03-14 10:15:00.5"));
}

}  // namespace
}  // namespace velmora
