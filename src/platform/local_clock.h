// The platform's local wall clock.
#pragma once

#include <cstdint>
#include <ctime>

#include "util/date_time.h"
#include "util/result.h"

namespace velmora {

// The local date-time now, by the clock in force (util/clock.h).
LocalDateTime local_now();

// Broken-down local time of `seconds` since the epoch, or the system's failure
// to convert it.
Result<std::tm> local_broken_down_time(std::time_t seconds);

}  // namespace velmora
