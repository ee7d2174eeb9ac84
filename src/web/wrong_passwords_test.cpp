/*
 * Checks the sign-in limiter at exact moments by putting a hand-moved clock in force as the
 * program's clock. A table of stories covers how one address's waits begin, grow and end; two
 * further tests cover separate addresses with rounding, and the clearing of old runs when very
 * many addresses are known. Each story or test has its own WrongPasswords, so no run carries over.
 */
#include "web/wrong_passwords.h"

#include <gtest/gtest.h>

#include "util/clock.h"

namespace velmora::web {
namespace {

using namespace std::chrono;

// One address's story on a clock that moves only when told: each step
// happens `after` the previous one, and the address must then wait `wait`.
struct Step {
  // May be negative, which sets the clock back.
  seconds after;
  enum { kWrong, kRight, kLook } what;
  // Not checked for kRight.
  seconds wait;  // for kWrong: the wait it begins; for kLook: the wait left
};

struct StoryCase {
  const char* name;
  std::vector<Step> steps;
};

TEST(WrongPasswords, FromTheFifthWrongPasswordInAMinuteEachAttemptWaitsLongerUpTo30s) {
  // The 60 s limit is inclusive. In the third story a gap of 61 s drops the first four, but the
  // last step, exactly 60 s after the new run's four, still counts as the fifth and begins 1 s. In
  // the fourth, the fifth comes 81 s after the first, so no wait begins. Doubling gives 1, 2, 4,
  // 8, 16, then 32 cut to 30.
  const StoryCase cases[] = {
      {"four are free, the fifth starts a wait of 1 s",
       {{0s, Step::kWrong, 0s},
        {1s, Step::kWrong, 0s},
        {1s, Step::kWrong, 0s},
        {1s, Step::kWrong, 0s},
        {1s, Step::kWrong, 1s},
        {0s, Step::kLook, 1s},
        {1s, Step::kLook, 0s}}},
      {"each further one doubles the wait, never past 30 s",
       {{0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 1s},
        {1s, Step::kWrong, 2s},
        {2s, Step::kWrong, 4s},
        {4s, Step::kWrong, 8s},
        {8s, Step::kWrong, 16s},
        {16s, Step::kWrong, 30s},
        {10s, Step::kLook, 20s},
        {20s, Step::kWrong, 30s},
        {30s, Step::kWrong, 30s}}},
      {"a minute without a wrong password starts afresh",
       {{0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {61s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {60s, Step::kWrong, 1s}}},
      {"spread over more than a minute, five are never a run",
       {{0s, Step::kWrong, 0s},
        {20s, Step::kWrong, 0s},
        {20s, Step::kWrong, 0s},
        {20s, Step::kWrong, 0s},
        {21s, Step::kWrong, 0s},
        {61s, Step::kWrong, 0s}}},
      {"a sign-in ends the run",
       {{0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kRight, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kLook, 0s}}},
      {"a clock set back makes no wait longer than it began",
       {{0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 0s},
        {0s, Step::kWrong, 1s},
        {-3600s, Step::kLook, 1s}}},
  };
  for (const StoryCase& c : cases) {
    FixedClock clock(system_clock::now());
    ScopedClock in_force(clock);
    WrongPasswords limit;
    int i = 0;
    for (const Step& step : c.steps) {
      clock.set(clock.now() + step.after);
      const std::string where = std::string(c.name) + ", step " + std::to_string(++i);
      switch (step.what) {
        case Step::kWrong:
          EXPECT_EQ(limit.record_wrong("ana@exemplo.com"), step.wait) << where;
          break;
        case Step::kRight:
          limit.record_success("ana@exemplo.com");
          break;
        case Step::kLook:
          EXPECT_EQ(limit.wait_left("ana@exemplo.com"), step.wait) << where;
          break;
      }
    }
  }
}

TEST(WrongPasswords, OneAddressWaitsAloneAndPartSecondsRoundUp) {
  FixedClock clock(system_clock::now());
  ScopedClock in_force(clock);
  WrongPasswords limit;
  // record_wrong counts even during a wait: the fifth call begins 1 s and the sixth replaces it
  // with 2 s.
  for (int i = 0; i < 6; ++i) limit.record_wrong("ana@exemplo.com");
  EXPECT_EQ(limit.wait_left("ana@exemplo.com"), 2s);
  EXPECT_EQ(limit.wait_left("bia@exemplo.com"), 0s);
  // Half a second is left, which rounds up to 1 s.
  clock.set(clock.now() + 1500ms);
  EXPECT_EQ(limit.wait_left("ana@exemplo.com"), 1s);
  clock.set(clock.now() + 500ms);
  EXPECT_EQ(limit.wait_left("ana@exemplo.com"), 0s);
}

TEST(WrongPasswords, AddressesMadeUpByTheThousandGiveWayWithoutEndingALiveRun) {
  FixedClock clock(system_clock::now());
  ScopedClock in_force(clock);
  WrongPasswords limit;
  // Five begin a wait of 1 s, so this run ends only when more than 60 s have passed since that
  // wait's end.
  for (int i = 0; i < 5; ++i) limit.record_wrong("ana@exemplo.com");
  // With the first address this makes 4001, below the 4096 at which clearing starts.
  for (int i = 0; i < 4000; ++i) limit.record_wrong(std::to_string(i) + "x@exemplo.com");
  // A minute on, the made-up runs have ended and make room for more; the
  // address that waits still does.
  clock.set(clock.now() + 61s);
  // The first 95 fill the map to 4096; the next call clears the 4000 made-up runs, now 61 s old.
  // The waiting address stays, as its wait ended exactly 60 s ago.
  for (int i = 0; i < 4000; ++i) limit.record_wrong(std::to_string(i) + "y@exemplo.com");
  // 2 s shows that the run was kept; a forgotten one would start again at zero.
  EXPECT_EQ(limit.record_wrong("ana@exemplo.com"), 2s);
}

}  // namespace
}  // namespace velmora::web
