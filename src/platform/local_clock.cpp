#include "platform/local_clock.h"

#include "util/clock.h"

namespace velmora {

using std::chrono::floor;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

LocalDateTime local_now() {
  auto now = program_clock().now();
  auto micros = floor<microseconds>(now.time_since_epoch());
  auto whole = floor<seconds>(micros);
  const Result<std::tm> broken_down =
      local_broken_down_time(static_cast<std::time_t>(whole.count()));
  // A time the system cannot convert is given as UTC.
  if (!broken_down) return LocalDateTime(micros);
  const std::tm& tm = *broken_down;
  std::chrono::year_month_day date{std::chrono::year(tm.tm_year + 1900),
                                   std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                   std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
  auto local_days = std::chrono::local_days(date);
  return LocalDateTime(local_days) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec) +
         (micros - whole);
}

}  // namespace velmora
