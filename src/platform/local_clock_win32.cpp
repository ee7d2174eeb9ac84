/*
 * Turns epoch seconds into local time through Microsoft's localtime_s, whose zero result means
 * success.
 */
#include <ctime>

#include "platform/local_clock.h"

namespace velmora {

bool local_broken_down_time(std::time_t seconds, std::tm* out) {
  return localtime_s(out, &seconds) == 0;
}

}  // namespace velmora
