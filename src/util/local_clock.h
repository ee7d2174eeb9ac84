// The platform's local wall clock.
#pragma once

#include <cstdint>
#include <ctime>

namespace velmora {

// Broken-down local time of `seconds` since the epoch. Returns false when the
// system cannot convert it.
bool local_broken_down_time(std::time_t seconds, std::tm* out);

}  // namespace velmora
