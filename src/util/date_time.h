// Date-time texts: local date-time in ISO 8601, the copy stamp, uptime text.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A local wall-clock date-time without zone, to the microsecond.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// Wall-clock seconds since the Unix epoch, with a fraction, by the clock in
// force.
double unix_seconds_now();

// "YYYY-MM-DDTHH:MM:SS" followed by ".ffffff" unless the microseconds are 0.
std::string iso_text(LocalDateTime when);

// Reads an ISO 8601 local date-time (date, optionally "T" or " " and a time
// with hours, minutes, seconds and a fraction). No value when the text is not
// such a date-time or carries a time-zone offset.
std::optional<LocalDateTime> parse_iso_local(std::string_view text);

// "%Y%m%d_%H%M%S", as 20250314_101500.
std::string stamp_text(LocalDateTime when);

// The uptime text of a duration: "[D day(s), ]H:MM:SS[.ffffff]", days rounded
// down (so "-1 day, 23:59:59" for minus one second).
std::string uptime_text(std::chrono::microseconds elapsed);

}  // namespace velmora
