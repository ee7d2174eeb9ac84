/*
 * Turns local date-times into text and back, and durations into uptime text. Both date-time
 * writers share one split into calendar and clock fields. The parser walks its text from left to
 * right, each part of the time being optional once the part before it is there, and accepts the
 * text only when nothing is left over.
 */
#include "util/date_time.h"

#include <cstdio>
#include <ctime>

#include "util/clock.h"

namespace velmora {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

double unix_seconds_now() {
  auto now = program_clock().now().time_since_epoch();
  return std::chrono::duration<double>(now).count();
}

namespace {

struct Fields {
  int year, month, day, hour, minute, second;
  long micros;
};

Fields split(LocalDateTime when) {
  // Rounding down, not towards zero, keeps the time of day from being negative before the epoch:
  // one second before it is 23:59:59 on 31 December 1969.
  auto day_start = floor<days>(when);
  std::chrono::year_month_day date{day_start};
  std::chrono::hh_mm_ss<microseconds> time{when - day_start};
  return Fields{int(date.year()),
                int(unsigned(date.month())),
                int(unsigned(date.day())),
                int(time.hours().count()),
                int(time.minutes().count()),
                int(time.seconds().count()),
                long(time.subseconds().count())};
}

}  // namespace

std::string iso_text(LocalDateTime when) {
  Fields f = split(when);
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month,
                        f.day, f.hour, f.minute, f.second);
  // Writes over the terminating null of the first part: with a four-digit year n is 19, just past
  // the seconds.
  if (f.micros != 0) std::snprintf(buffer + n, sizeof buffer - n, ".%06ld", f.micros);
  return buffer;
}

std::string stamp_text(LocalDateTime when) {
  Fields f = split(when);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d_%02d%02d%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return buffer;
}

namespace {

// Reads exactly `count` ASCII digits at `pos`, with no sign or space allowed. On false `value` may
// be untouched or half read, so callers must not use it.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<LocalDateTime> parse_iso_local(std::string_view text) {
  int year, month, day;
  // The first call only proves that four characters are there, so the size test has to come before
  // text[4] and text[7] are read.
  if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                   std::chrono::day(unsigned(day))};
  // Checks the day against the month and leap years: 2023-02-29 is refused, 2024-02-29 passes.
  if (!date.ok()) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  long micros = 0;
  std::size_t pos = 10;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
    ++pos;
    if (!digits(text, pos, 2, hour)) return std::nullopt;
    pos += 2;
    // Minutes may be missing, so "2025-03-14T10" reads as 10:00:00.
    if (pos < text.size() && text[pos] == ':') {
      if (!digits(text, pos + 1, 2, minute)) return std::nullopt;
      pos += 3;
      if (pos < text.size() && text[pos] == ':') {
        if (!digits(text, pos + 1, 2, second)) return std::nullopt;
        pos += 3;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
          std::size_t start = ++pos;
          while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
          std::size_t count = pos - start;
          if (count == 0) return std::nullopt;
          // Fractions beyond microseconds are cut, as the Session never holds them.
          std::string frac(text.substr(start, count < 6 ? count : 6));
          // The digits are a decimal fraction, so zeros go on the right: ".5" becomes "500000",
          // half a second, where a plain number would give 5 microseconds.
          frac.resize(6, '0');
          micros = std::stol(frac);
        }
      }
    }
    // Anything left is a zone offset or garbage: neither is a local date-time.
    if (pos != text.size()) return std::nullopt;
    // The digit reader lets two-digit values up to 99 through; hour 24 and the leap second 60 are
    // refused here.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  return LocalDateTime(std::chrono::local_days(date)) + hours(hour) + minutes(minute) +
         seconds(second) + microseconds(micros);
}

std::string uptime_text(microseconds elapsed) {
  // Rounding down leaves a rest from zero to just under one day, so only the day count can be
  // negative and the divisions below work on non-negative numbers.
  auto whole_days = floor<days>(elapsed);
  auto rest = elapsed - whole_days;
  long long d = whole_days.count();
  long long total_seconds = floor<seconds>(rest).count();
  long long u = (rest - floor<seconds>(rest)).count();
  std::string out;
  if (d != 0) {
    out += std::to_string(d);
    out += (d == 1 || d == -1) ? " day, " : " days, ";
  }
  char buffer[40];
  // Hours are not padded: 3661 seconds give "1:01:01".
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total_seconds / 3600,
                (total_seconds / 60) % 60, total_seconds % 60);
  out += buffer;
  if (u != 0) {
    std::snprintf(buffer, sizeof buffer, ".%06lld", u);
    out += buffer;
  }
  return out;
}

}  // namespace velmora
