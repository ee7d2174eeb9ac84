// The platform's local wall clock.
#pragma once

#include <cstdint>
#include <ctime>

#include "util/date_time.h"

namespace velmora {

// The local date-time now, by the clock in force (util/clock.h).
LocalDateTime local_now();

// Broken-down local time of `seconds` since the epoch. Returns false when the
// system cannot convert it.
bool local_broken_down_time(std::time_t seconds, std::tm* out);

}  // namespace velmora
